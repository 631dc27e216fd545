/*
 * LockedFile owns a FileHandle of base/os.h, and a move leaves none in the source, so only one
 * object ever closes it. writeAt, write and readAt repeat the partial writeSome and readSome calls
 * until done. LockFile keeps a LockedFile and the path it locked, and its destructor takes the
 * name away while the lock is still held.
 */
#include "base/locked_file.h"

#include <utility>

namespace pagiro {

LockedFile::~LockedFile() { close(); }

// The moved-from object holds none, so its destructor closes nothing.
LockedFile::LockedFile(LockedFile&& other) noexcept : file_(std::exchange(other.file_, FileHandle::none)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
    // Without the self check, close() would end the handle that is then kept.
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, FileHandle::none);
    }
    return *this;
}

std::optional<Failure> LockedFile::open(const std::filesystem::path& path) {
    // Any file held before is closed first, releasing its lock.
    close();
    return openLockedFile(path, file_);
}

std::optional<Failure> LockedFile::size(std::int64_t& bytes) const { return fileSize(file_, bytes); }

std::optional<Failure> LockedFile::truncate(std::int64_t bytes) { return truncateFile(file_, bytes); }

std::optional<Failure> LockedFile::writeAt(const void* data, std::size_t size, std::int64_t position) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        std::size_t written = 0;
        // On success writeSome writes at least one byte, so the loop ends; on a failure, earlier
        // bytes may already be written.
        if (auto failure = writeSome(file_, bytes, size, position, written)) return failure;
        bytes += written;
        size -= written;
        position += static_cast<std::int64_t>(written);
    }
    return std::nullopt;
}

std::optional<Failure> LockedFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        std::size_t written = 0;
        if (auto failure = writeSome(file_, bytes, size, std::nullopt, written)) return failure;
        bytes += written;
        size -= written;
    }
    return std::nullopt;
}

std::optional<Failure> LockedFile::readAt(void* data, std::size_t size, std::int64_t position,
                                          std::size_t& read) const {
    auto* bytes = static_cast<char*>(data);
    read = 0;
    while (read < size) {
        std::size_t got = 0;
        if (auto failure = readSome(file_, bytes + read, size - read, position + static_cast<std::int64_t>(read), got)) {
            return failure;
        }
        // Zero bytes means the end of the file: asking 100 bytes at position 950 of a 1000-byte
        // file gives read 50 and no failure.
        if (got == 0) break;
        read += got;
    }
    return std::nullopt;
}

std::optional<Failure> LockedFile::removeName(const std::filesystem::path& path) const {
    return removeLockedFile(file_, path);
}

std::optional<Failure> LockedFile::close() {
    if (file_ == FileHandle::none) return std::nullopt;
    // The handle becomes none before closeFile runs, so it is gone even on a failure, and a second
    // close returns nullopt.
    return closeFile(std::exchange(file_, FileHandle::none));
}

LockFile::~LockFile() {
    // Nothing was taken, so there is no name to remove.
    if (!file_.isOpen()) return;
    // Nothing to tell: the program is ending, and a file left behind holds no lock.
    (void)file_.removeName(path_);
}

std::optional<Failure> LockFile::take(const std::filesystem::path& path) {
    // A second take keeps the first path, even when another path is given.
    if (file_.isOpen()) return std::nullopt;
    if (auto failure = file_.open(path)) return failure;
    // path_ is set only after the lock is taken, so the destructor removes only a name this object
    // locked.
    path_ = path;
    return std::nullopt;
}

}  // namespace pagiro
