/*
 * Keeps one locked descriptor for a download's temporary file: open creates or opens it without
 * truncating and takes a non-blocking exclusive flock, and the other calls report failures as a
 * Failure built from errno instead of a flag.
 */
#include "downloads/engine/tmp_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_system.h"

namespace pagiro {

std::optional<Failure> TmpFile::open(const std::filesystem::path& path) {
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fileFailure(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        ::close(fd);
        // Another holder of the lock, in this process or another, makes this fileBusy rather than
        // an error of the file system.
        if (error == EWOULDBLOCK) return Failure{Cause::fileBusy, {}};
        return fileFailure(error);
    }
    fd_ = fd;
    return std::nullopt;
}

std::optional<Failure> TmpFile::size(std::int64_t& bytes) const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return fileFailure(errno);
    bytes = static_cast<std::int64_t>(info.st_size);
    return std::nullopt;
}

std::optional<Failure> TmpFile::truncate(std::int64_t bytes) {
    if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return fileFailure(errno);
    return std::nullopt;
}

std::optional<Failure> TmpFile::writeAt(const char* data, std::size_t size, std::int64_t position) {
    while (size > 0) {
        // Short writes go on from where they stopped; EINTR repeats the call.
        const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(position));
        if (written < 0) {
            if (errno == EINTR) continue;
            return fileFailure(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        position += written;
    }
    return std::nullopt;
}

void TmpFile::close() {
    // Closing the last descriptor of the description releases the lock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace pagiro
