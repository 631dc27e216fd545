/*
 * Turns code-page-936 system text into platform file names and wraps directory tests, creation,
 * tree removal and a rename that refuses to replace, each using error codes and reporting failure
 * as false.
 */
#include "batch/file_system.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#endif

#include "web/charset.h"

namespace pagiro {

// UTF-16 for the wide Windows API, UTF-8 on other systems.
std::filesystem::path fileSystemName(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(gbkToUtf16(text));
#else
    return std::filesystem::path(gbkToUtf8(text));
#endif
}

bool isDirectory(std::string_view path) {
    std::error_code error;
    return std::filesystem::is_directory(fileSystemName(path), error);
}

bool createDirectory(std::string_view path) {
    std::error_code error;
    // create_directory yields false without an error for an existing directory, so an existing
    // name and a failure both give false.
    return std::filesystem::create_directory(fileSystemName(path), error) && !error;
}

bool removeTree(std::string_view path) {
    std::error_code error;
    // A path that does not exist is no error for remove_all, so it counts as removed.
    std::filesystem::remove_all(fileSystemName(path), error);
    return !error;
}

bool renameFile(std::string_view from, std::string_view to) {
    const std::filesystem::path source = fileSystemName(from);
    const std::filesystem::path target = fileSystemName(to);
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes it fail.
    return MoveFileW(source.c_str(), target.c_str()) != 0;
#else
    // rename() would replace an existing target; this refuses it atomically.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two mean the kernel or file system lacks the no-replace flag; any other error, such as
    // an existing target, is a real refusal.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: test, then move.
    std::error_code error;
    // symlink_status, so a dangling link at the target also counts as taken.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error))) return false;
    std::filesystem::rename(source, target, error);
    return !error;
#endif
}

}  // namespace pagiro
