#include "base/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file_system.h"

namespace pagiro {
namespace {

// Runs call again while a signal interrupts it.
template <class Call>
auto retryOnInterrupt(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

}  // namespace

LockedFile::~LockedFile() {
    if (fd_ >= 0) ::close(fd_);
}

LockedFile::LockedFile(LockedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::optional<Failure> LockedFile::open(const std::filesystem::path& path) {
    close();
    const int fd = retryOnInterrupt([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644); });
    if (fd < 0) {
        // ELOOP: the last component is a symlink.
        if (errno == ELOOP) return Failure{Cause::outsideSaveFolder, utf8FromPath(path)};
        return fileFailure(errno);
    }
    if (retryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Failure{Cause::fileBusy, {}};
        return fileFailure(error);
    }
    fd_ = fd;
    return std::nullopt;
}

std::optional<Failure> LockedFile::size(std::int64_t& bytes) const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return fileFailure(errno);
    bytes = static_cast<std::int64_t>(info.st_size);
    return std::nullopt;
}

std::optional<Failure> LockedFile::truncate(std::int64_t bytes) {
    if (retryOnInterrupt([&] { return ::ftruncate(fd_, static_cast<off_t>(bytes)); }) != 0) return fileFailure(errno);
    return std::nullopt;
}

std::optional<Failure> LockedFile::writeAt(const void* data, std::size_t size, std::int64_t position) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written =
            retryOnInterrupt([&] { return ::pwrite(fd_, bytes, size, static_cast<off_t>(position)); });
        if (written < 0) return fileFailure(errno);
        bytes += written;
        size -= static_cast<std::size_t>(written);
        position += written;
    }
    return std::nullopt;
}

std::optional<Failure> LockedFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = retryOnInterrupt([&] { return ::write(fd_, bytes, size); });
        if (written < 0) return fileFailure(errno);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

std::optional<Failure> LockedFile::readAt(void* data, std::size_t size, std::int64_t position,
                                          std::size_t& read) const {
    auto* bytes = static_cast<char*>(data);
    read = 0;
    while (read < size) {
        const ssize_t got = retryOnInterrupt(
            [&] { return ::pread(fd_, bytes + read, size - read, static_cast<off_t>(position) + static_cast<off_t>(read)); });
        if (got < 0) return fileFailure(errno);
        if (got == 0) break;
        read += static_cast<std::size_t>(got);
    }
    return std::nullopt;
}

std::optional<Failure> LockedFile::close() {
    if (fd_ < 0) return std::nullopt;
    // Closing the last descriptor of the description releases the lock. Not
    // made again on EINTR: Linux has let go of the descriptor by then.
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return fileFailure(errno);
    return std::nullopt;
}

}  // namespace pagiro
