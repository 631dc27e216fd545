#include "pages/owned_tmp_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/file_system.h"

namespace pagiro {

OwnedTmpFile::OwnedTmpFile(std::filesystem::path target, std::stop_token stop)
    : target_(std::move(target)), tmp_(target_.string() + ".tmp"), stop_(std::move(stop)) {}

OwnedTmpFile::~OwnedTmpFile() { discard(); }

std::optional<Failure> OwnedTmpFile::open() {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(target_, error))) {
        return Failure{Cause::renameRefused, utf8FromPath(target_)};
    }
    // No O_TRUNC: the bytes of a ".tmp" that another writer holds stay intact
    // until the lock says it is ours.
    const int fd = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fileFailure(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        ::close(fd);
        if (lockError == EWOULDBLOCK) return Failure{Cause::fileBusy, utf8FromPath(tmp_)};
        return fileFailure(lockError);
    }
    fd_ = fd;
    if (::ftruncate(fd_, 0) != 0) {
        const int truncateError = errno;
        discard();
        return fileFailure(truncateError);
    }
    return std::nullopt;
}

bool OwnedTmpFile::write(const unsigned char* data, std::size_t length) {
    if (fd_ < 0) {
        writeError_ = EBADF;
        return false;
    }
    if (stop_.stop_requested()) {
        writeError_ = ECANCELED;
        return false;
    }
    while (length > 0) {
        const ssize_t written = ::write(fd_, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            writeError_ = errno;
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<Failure> OwnedTmpFile::writeFailure() const {
    if (writeError_ == 0) return std::nullopt;
    if (writeError_ == ECANCELED) return Failure{Cause::cancelled, {}};
    return fileFailure(writeError_);
}

std::optional<Failure> OwnedTmpFile::commit() {
    if (fd_ < 0) return fileFailure(EBADF);
    if (auto failure = writeFailure()) return failure;
    // The name is given while the lock is still held, so no second writer can
    // slip in between the last byte and the rename.
    if (auto failure = renameNoReplace(tmp_, target_)) return failure;
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        // The data may not have reached the disk: the file keeps its name,
        // but nobody may take it for complete.
        const int closeError = errno;
        std::error_code ignored;
        std::filesystem::remove(target_, ignored);
        return fileFailure(closeError);
    }
    return std::nullopt;
}

void OwnedTmpFile::discard() {
    if (fd_ < 0) return;
    std::error_code ignored;
    std::filesystem::remove(tmp_, ignored);
    ::close(std::exchange(fd_, -1));
}

}  // namespace pagiro
