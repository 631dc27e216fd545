/*
 * Builds a PNG in memory from a palette image. Each row is prefixed with filter byte 0, and all
 * rows go through a single zlib compress2 call. After the signature come the IHDR, PLTE, IDAT and
 * IEND chunks, each framed by appendChunk with a length and a CRC.
 */
#include "tools/sample-site/png_writer.h"

#include <zlib.h>

#include <cstddef>
#include <string_view>

namespace pagiro::site {
namespace {

// Writes the most significant byte first, as PNG stores lengths, CRCs and dimensions: 640 becomes
// 00 00 02 80.
void appendU32(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// The CRC covers the chunk type and its data, not the length.
void appendChunk(Bytes& out, std::string_view type, const Bytes& data) {
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    // Marks where the type begins, so the CRC skips the length just written.
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    appendU32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

Bytes encodePng(const PaletteImage& image, int compressionLevel) {
    const auto width = static_cast<std::size_t>(image.width);
    const auto height = static_cast<std::size_t>(image.height);
    // Anything inconsistent is refused before any work is done; a 3×2 image needs exactly 6 pixel
    // indexes.
    if (image.width <= 0 || image.height <= 0 || image.palette.empty() || image.palette.size() > 256 ||
        image.pixels.size() != width * height) {
        return {};
    }

    Bytes raw;
    // Each row needs one filter byte plus its pixels, so a 3×2 image gives 8 raw bytes.
    raw.reserve((width + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type: none
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y * width);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(width));
    }
    // compressBound is zlib's worst case, so one buffer is always large enough. compress2 writes
    // back the size it actually used, and the buffer is trimmed to that.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()),
                  compressionLevel) != Z_OK) {
        return {};
    }
    compressed.resize(compressedSize);

    Bytes header;
    appendU32(header, static_cast<std::uint32_t>(width));
    appendU32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // bit depth 8, palette, deflate, filter set 0, no interlace

    Bytes palette;
    palette.reserve(image.palette.size() * 3);
    for (const Rgb& colour : image.palette) palette.insert(palette.end(), colour.begin(), colour.end());

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.reserve(compressed.size() + palette.size() + 64);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "PLTE", palette);
    appendChunk(png, "IDAT", compressed);
    // IEND carries no data; its chunk is only a zero length, the type and a CRC.
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace pagiro::site
