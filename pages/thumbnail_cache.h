#pragma once
// Thumbnails of page images kept in a folder of the user's cache. A page
// image as it is now (the file it is on its file system, whatever its name,
// its size and time of change) names its thumbnail's file: a folder moved
// aside keeps its thumbnails, and a page image saved anew gets a thumbnail
// of its own while the old one is simply never asked for again. What the folder holds is
// read as outside input: a file that does not read as a thumbnail is made
// again, never shown.

#include <filesystem>
#include <optional>
#include <stop_token>

#include "base/failure.h"
#include "pages/thumbnail.h"

namespace pagiro {

// $XDG_CACHE_HOME/pagiro/thumbnails, else ~/.cache/pagiro/thumbnails (a
// relative XDG_CACHE_HOME is invalid and is passed over).
std::filesystem::path thumbnailFolder(const char* cacheHome, const char* home);

struct CachedThumbnail {
    std::optional<Failure> failure;  // none to show: the page image is missing or not a picture
    Thumbnail thumbnail;
    bool made = false;               // made now rather than read from the folder
    std::optional<Failure> notKept;  // made, but the folder would not take it
};

class ThumbnailCache {
public:
    explicit ThumbnailCache(std::filesystem::path folder, int width = thumbnailWidth)
        : folder_(std::move(folder)), width_(width) {}

    // Where the thumbnail of the page image as it is now lies; nothing when
    // the page image cannot be looked at.
    std::optional<std::filesystem::path> fileFor(const std::filesystem::path& pageImage) const;
    // From the folder, or made and kept there. Once stop is requested, a
    // thumbnail being written is not kept.
    CachedThumbnail thumbnailOf(const std::filesystem::path& pageImage, std::stop_token stop = {}) const;

private:
    std::filesystem::path folder_;
    int width_;
};

}  // namespace pagiro
