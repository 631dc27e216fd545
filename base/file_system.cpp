#include "base/file_system.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace pagiro {
namespace fs = std::filesystem;
namespace {

// Absolute, with every link of the part that exists resolved and "." and ".."
// of the rest taken away: a link inside the folder that points out of it
// counts as out.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    fs::path canonical = fs::weakly_canonical(absolute, error);
    if (error) canonical = absolute;
    return canonical.lexically_normal();
}

// Without a trailing separator ("a/b/" is the folder "a/b").
fs::path withoutTrailingSeparator(fs::path path) {
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

int renameWithoutReplace(const char* from, const char* to) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#endif
}

}  // namespace

fs::path pathFromUtf8(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool isInside(const fs::path& folder, const fs::path& path) {
    if (folder.empty() || path.empty()) return false;
    const fs::path outer = withoutTrailingSeparator(resolved(folder));
    const fs::path inner = withoutTrailingSeparator(resolved(path));
    auto in = inner.begin();
    for (const fs::path& piece : outer) {
        if (in == inner.end() || *in != piece) return false;
        ++in;
    }
    // The folder itself is not inside it.
    return in != inner.end();
}

std::optional<Failure> makeFolders(const fs::path& path) {
    if (path.empty()) return fileFailure(ENOENT);
    std::error_code error;
    if (fs::is_directory(path, error)) return std::nullopt;

    // The levels missing now, deepest first: if a level further down is
    // refused, these are what this call made, and they go again.
    std::vector<fs::path> missing;
    for (fs::path level = withoutTrailingSeparator(path); level.has_relative_path();
         level = level.parent_path()) {
        std::error_code statusError;
        if (fs::exists(fs::symlink_status(level, statusError))) break;
        missing.push_back(level);
    }

    fs::create_directories(path, error);
    std::error_code checkError;
    if (fs::is_directory(path, checkError)) return std::nullopt;
    for (const fs::path& level : missing) {
        // remove() takes only an empty folder: whatever another hand put in one stays.
        std::error_code ignored;
        fs::remove(level, ignored);
    }
    return fileFailure(error ? error.value() : ENOTDIR);
}

std::optional<Failure> renameNoReplace(const fs::path& from, const fs::path& to) {
    if (renameWithoutReplace(from.c_str(), to.c_str()) == 0) return std::nullopt;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system that refuses the flag: a second name for the file
        // fails as well when the target exists, in one step, so nothing is
        // replaced in the moment between a test and a move.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return std::nullopt;
            return fileFailure(errno);
        }
        error = errno;
    }
    if (error == EEXIST || error == ENOTEMPTY) return Failure{Cause::renameRefused, {}};
    return fileFailure(error);
}

Failure fileFailure(int errorNumber) {
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) return Failure{Cause::diskFull, {}};
    return Failure{Cause::diskError, std::generic_category().message(errorNumber)};
}

}  // namespace pagiro
