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
    // Lets go of the file and its lock. A failure means the bytes written may
    // not have reached the disk. Closed afterwards either way.
    std::optional<Failure> close();

private:
    FileHandle file_ = FileHandle::none;
};

}  // namespace pagiro
