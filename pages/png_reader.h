#pragma once
// One PNG read as 8-bit RGB or RGBA, row by row into a place the caller
// chooses, so a tile goes straight into its part of the page without a copy
// of its own.
// Any PNG: every colour type and depth, palette, transparent colour,
// interlaced; 16-bit samples are cut to 8 bits.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"
#include "pages/read_only_file.h"
#include "pages/spng_context.h"

namespace pagiro {

// The longest side a tile or a page may have.
inline constexpr int largestSide = 32767;

class PngReader {
public:
    // Reads as far as the image data. A file that is missing or cannot be
    // read is diskError, one that is not a PNG badContent (spngFailure);
    // either way the detail names it.
    std::optional<Failure> open(const std::filesystem::path& file);
    // The same over bytes in memory, which must outlive the reader; name is
    // what a failure's detail calls them.
    std::optional<Failure> open(std::span<const std::uint8_t> png, std::string name);

    int width() const { return static_cast<int>(header_.width); }
    int height() const { return static_cast<int>(header_.height); }
    // No alpha channel and no transparent colour: every pixel's alpha is 0xff.
    bool opaque() const { return opaque_; }

    // Row y of the image goes to destination + y * stride, channels bytes a
    // pixel: 4 (RGBA), or 3 (RGB) for an opaque image. Once, after open().
    std::optional<Failure> read(std::uint8_t* destination, std::size_t stride, int channels = 4);
    // The same a row at a time, top to bottom, each to sink (valid during the
    // call); holds one row, or the whole image when it is interlaced. A
    // failure sink returns ends the reading with it.
    std::optional<Failure> readRows(
        int channels, const std::function<std::optional<Failure>(const std::uint8_t* row)>& sink);

private:
    std::optional<Failure> readHeader();
    std::optional<Failure> startDecoding(int channels);

    ReadOnlyFile file_;
    SpngContext context_;
    std::string name_;
    spng_ihdr header_{};
    bool opaque_ = true;
};

}  // namespace pagiro
