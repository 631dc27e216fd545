#include "pages/thumbnail_cache.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/file_system.h"

namespace pagiro {
namespace {

// FNV-1a, 64 bits: the same name for the same page image in every run and
// on every machine (std::hash promises neither), and at a few thousand
// pages a year no two alike in practice.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

}  // namespace

std::filesystem::path thumbnailFolder(const char* cacheHome, const char* home) {
    return xdgFolder(cacheHome, home, ".cache") / "pagiro" / "thumbnails";
}

std::optional<std::filesystem::path> ThumbnailCache::fileFor(const std::filesystem::path& pageImage) const {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(pageImage, error);
    if (error) return std::nullopt;
    const auto size = std::filesystem::file_size(absolute, error);
    if (error) return std::nullopt;
    const auto changed = std::filesystem::last_write_time(absolute, error);
    if (error) return std::nullopt;
    // What the file is rather than where: a section folder the program
    // moves aside keeps its pages' thumbnails.
    const std::optional<FileIdentity> identity = fileIdentityOf(absolute);
    if (!identity) return std::nullopt;
    const std::string key = std::to_string(identity->device) + '\0' + std::to_string(identity->file) + '\0' +
                            std::to_string(size) + '\0' + std::to_string(changed.time_since_epoch().count()) + '\0' +
                            std::to_string(width_);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(fnv1a(key)));
    return folder_ / name;
}

CachedThumbnail ThumbnailCache::thumbnailOf(const std::filesystem::path& pageImage, std::stop_token stop) const {
    CachedThumbnail result;
    const std::optional<std::filesystem::path> file = fileFor(pageImage);
    if (file && !readThumbnail(*file, width_, result.thumbnail)) return result;
    result.failure = scalePageImage(pageImage, width_, result.thumbnail);
    if (result.failure) return result;
    result.made = true;
    if (!file) return result;
    // What lies under the name did not read as a thumbnail: it goes, and the
    // new one takes its name (never replacing a file another writer put there
    // meanwhile).
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
    result.notKept = makeFolders(folder_);
    if (!result.notKept) result.notKept = writeThumbnail(result.thumbnail, *file, std::move(stop));
    return result;
}

}  // namespace pagiro
