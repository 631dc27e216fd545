/*
 * Wraps one POSIX descriptor for a file written at explicit positions: open, then size, truncate
 * or writeAt, then close, which the destructor also does. Every open closes the descriptor held
 * before, so one object holds at most one file.
 */
#include "downloads/engine/engine_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "batch/file_system.h"

namespace pagiro {

EngineFile::~EngineFile() { close(); }

bool EngineFile::exists(std::string_view localFile) {
    struct stat info {};
    return ::stat(fileSystemName(localFile).c_str(), &info) == 0;
}

bool EngineFile::open(std::string_view localFile, int flags) {
    close();
    // Write-only, created with mode 0644 when missing, and not inherited across exec.
    fd_ = ::open(fileSystemName(localFile).c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

bool EngineFile::openEmpty(std::string_view localFile) { return open(localFile, O_TRUNC); }

bool EngineFile::openKeeping(std::string_view localFile) { return open(localFile, 0); }

std::int64_t EngineFile::size() const {
    struct stat info {};
    return ::fstat(fd_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool EngineFile::truncate(std::int64_t size) { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

bool EngineFile::writeAt(const char* data, std::size_t size, std::int64_t position) {
    // pwrite may write fewer bytes than asked; the loop goes on from where it stopped, and an
    // interrupted call is simply repeated.
    while (size > 0) {
        const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(position));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        position += written;
    }
    return true;
}

void EngineFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace pagiro
