#pragma once
// The smallest PNG encoder the tiles need: one IHDR, one IDAT, one IEND, an
// 8-bit palette image, every row stored with filter type 0.

#include <array>
#include <cstdint>
#include <vector>

#include "web/text.h"

namespace pagiro::site {

using Rgb = std::array<std::uint8_t, 3>;

struct PaletteImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> palette;             // 1 to 256 entries
    std::vector<std::uint8_t> pixels;     // width * height palette indexes, row by row
};

// Empty bytes when the image is inconsistent or zlib fails.
Bytes encodePng(const PaletteImage& image, int compressionLevel = 1);

}  // namespace pagiro::site
