#pragma once
// A file that one writer owns while it is open: the ".tmp" of a download, of
// a page image or of a PDF, and the records kept beside them.
//
// Opening creates the file when it is missing and never truncates it, so the
// bytes of a file another writer holds stay intact until the lock says it is
// ours. A second writer, in this process or another, fails with fileBusy
// before it changes a byte, and a lock held by a process that died is gone
// with it. A symlink as the last component is never followed
// (outsideSaveFolder): what it points at may lie anywhere. The system calls
// are base/os.h's.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/failure.h"
#include "base/os.h"

namespace pagiro {

class LockedFile {
public:
    LockedFile() = default;
    // Closes without a word; close() says whether the bytes are safe.
    ~LockedFile();
    LockedFile(LockedFile&& other) noexcept;
    LockedFile& operator=(LockedFile&& other) noexcept;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Opens (or creates, 0644) path for reading and writing, keeping its
    // bytes, and locks it. The position for write() starts at 0.
    std::optional<Failure> open(const std::filesystem::path& path);
    bool isOpen() const { return file_ != FileHandle::none; }

    std::optional<Failure> size(std::int64_t& bytes) const;
    std::optional<Failure> truncate(std::int64_t bytes);
    // All of data at position, or the failure.
    std::optional<Failure> writeAt(const void* data, std::size_t size, std::int64_t position);
    // All of data at the current position, which moves past it.
    std::optional<Failure> write(const void* data, std::size_t size);
    // Up to size bytes from position; read: how many there were.
    std::optional<Failure> readAt(void* data, std::size_t size, std::int64_t position, std::size_t& read) const;
    // Takes the name path away while the lock is still held, when it still
    // names this file; stays open.
    std::optional<Failure> removeName(const std::filesystem::path& path) const;
    // Lets go of the file and its lock. A failure means the bytes written may
    // not have reached the disk. Closed afterwards either way.
    std::optional<Failure> close();

private:
    FileHandle file_ = FileHandle::none;
};

// A file whose whole job is its lock, such as the save folder's: made when
// taken and removed again when let go, so a folder it guarded keeps nothing
// of a program that has ended. The name goes while the lock is still held,
// and only while it still names this file: a second program that found the
// lock taken leaves it alone, and so does this one once another holds the
// name. A program that is killed leaves the file, holding nothing.
class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // fileBusy while another holds it; nothing to do while this one does.
    std::optional<Failure> take(const std::filesystem::path& path);
    bool held() const { return file_.isOpen(); }

private:
    LockedFile file_;
    std::filesystem::path path_;
};

}  // namespace pagiro
