#include "base/file_system.h"

#include <cerrno>
#include <system_error>
#include <vector>

namespace pagiro {

Failure namingPath(Failure failure, const std::filesystem::path& path) {
    if (failure.cause == Cause::diskError || failure.cause == Cause::diskFull || failure.cause == Cause::renameRefused ||
        failure.cause == Cause::permissionDenied) {
        failure.detail = utf8FromPath(path) + (failure.detail.empty() ? "" : "：" + failure.detail);
    }
    return failure;
}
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

fs::path xdgFolder(const char* value, const char* home, const char* underHome) {
    if (value && *value && fs::path(value).is_absolute()) return value;
    return fs::path(home ? home : "") / underHome;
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

}  // namespace pagiro
