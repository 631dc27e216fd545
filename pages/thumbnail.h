#pragma once
// A page in small, for a list of pages: the page image scaled down with
// cairo, kept as a PNG, and read back as any file from outside would be.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/failure.h"

namespace pagiro {

inline constexpr int thumbnailWidth = 160;

struct Thumbnail {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // row by row, 3 bytes a pixel
};

// The page image scaled to width pixels wide (a narrower image keeps its
// own), its height in proportion, anything transparent over white. An image
// of more than largestThumbnailSource pixels is tooLarge: it would be held
// whole while it is scaled.
inline constexpr std::int64_t largestThumbnailSource = std::int64_t{64} << 20;
std::optional<Failure> scalePageImage(const std::filesystem::path& pageImage, int width, Thumbnail& thumbnail);

// To target's ".tmp", then given target's name, never replacing a file.
std::optional<Failure> writeThumbnail(const Thumbnail& thumbnail, const std::filesystem::path& target,
                                      std::stop_token stop = {});

// A thumbnail file taken for nothing more than a file from outside: a PNG at
// most width pixels wide (checked before a pixel is decoded), complete.
// Anything else is badContent, a file that cannot be read diskError.
std::optional<Failure> readThumbnail(const std::filesystem::path& file, int width, Thumbnail& thumbnail);

}  // namespace pagiro
