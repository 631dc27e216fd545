#include "tools/sample-site/tile_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "tools/sample-site/bitmap_font.h"
#include "tools/sample-site/edition.h"
#include "tools/sample-site/png_writer.h"

namespace pagiro::site {
namespace {

// Palette: 16 paper shades the texture picks from at random (4 bits of noise
// per pixel, which deflate cannot shrink, so the file size follows the pixel
// count), then the ink and the accent.
constexpr int paperShades = 16;
constexpr std::uint8_t ink = paperShades;
constexpr std::uint8_t accent = paperShades + 1;

constexpr Rgb accents[] = {{178, 34, 34}, {30, 90, 160}, {34, 120, 60}, {150, 90, 20}, {110, 50, 140}, {20, 120, 130}};

// splitmix64: small, fast and good enough for paper texture.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

std::uint64_t seedFor(const TileLabel& label) {
    std::uint64_t seed = 1469598103934665603ULL;
    for (const char c : label.sectionCode) seed = (seed ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
    seed = (seed ^ static_cast<std::uint64_t>(label.page)) * 1099511628211ULL;
    return (seed ^ static_cast<std::uint64_t>(label.tile)) * 1099511628211ULL;
}

void fillRect(PaletteImage& image, int x0, int y0, int w, int h, std::uint8_t colour) {
    const int x1 = std::min(image.width, x0 + w);
    const int y1 = std::min(image.height, y0 + h);
    for (int y = std::max(0, y0); y < y1; ++y) {
        for (int x = std::max(0, x0); x < x1; ++x) {
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                         static_cast<std::size_t>(x)] = colour;
        }
    }
}

// Centred horizontally, top edge at y.
void drawText(PaletteImage& image, std::string_view text, int y, int scale, std::uint8_t colour) {
    const int advance = (glyphWidth + 1) * scale;
    int x = (image.width - static_cast<int>(text.size()) * advance + scale) / 2;
    for (const char c : text) {
        const Glyph& glyph = glyphFor(c);
        for (int row = 0; row < glyphHeight; ++row) {
            for (int column = 0; column < glyphWidth; ++column) {
                if (glyph[static_cast<std::size_t>(row)] & (0x10 >> column)) {
                    fillRect(image, x + column * scale, y + row * scale, scale, scale, colour);
                }
            }
        }
        x += advance;
    }
}

}  // namespace

Bytes paintTile(const TileLabel& label, int targetKb) {
    // Tiles are 4 wide by 5 high. Measured: about 0.55 bytes per pixel once the
    // flat lettering and the per-row filter bytes are counted.
    const double pixels = std::max(1, targetKb) * 1024.0 / 0.55;
    PaletteImage image;
    image.width = std::max(48, static_cast<int>(std::lround(std::sqrt(pixels * 4.0 / 5.0))));
    image.height = std::max(60, static_cast<int>(std::lround(pixels / image.width)));

    for (int i = 0; i < paperShades; ++i) {
        const auto shade = static_cast<std::uint8_t>(232 + i);
        image.palette.push_back({shade, shade, static_cast<std::uint8_t>(shade - 14)});
    }
    image.palette.push_back({28, 28, 36});
    image.palette.push_back(accents[static_cast<std::size_t>(label.sectionIndex) % std::size(accents)]);

    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    image.pixels.resize(count);
    Noise noise(seedFor(label));
    for (std::size_t i = 0; i < count; i += 16) {
        std::uint64_t bits = noise.next();
        for (std::size_t k = i; k < std::min(count, i + 16); ++k, bits >>= 4) {
            image.pixels[k] = static_cast<std::uint8_t>(bits & 0x0F);
        }
    }

    const int border = std::max(1, image.width / 128);
    fillRect(image, 0, 0, image.width, border, accent);
    fillRect(image, 0, image.height - border, image.width, border, accent);
    fillRect(image, 0, 0, border, image.height, accent);
    fillRect(image, image.width - border, 0, border, image.height, accent);

    const int row = (label.tile - 1) / 7;
    const std::string lines[] = {label.sectionCode + std::to_string(label.page),
                                 std::string("#").append(twoDigitNumber(label.tile)),
                                 std::to_string(row).append("-").append(std::to_string(label.tile - 1 - 7 * row))};
    std::size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, line.size());
    const int byWidth = image.width * 3 / 4 / (static_cast<int>(widest) * (glyphWidth + 1));
    const int byHeight = image.height * 3 / 4 / (3 * (glyphHeight + 2));
    const int scale = std::max(1, std::min(byWidth, byHeight));
    const int lineHeight = (glyphHeight + 2) * scale;
    int y = (image.height - 3 * lineHeight + 2 * scale) / 2;
    for (std::size_t i = 0; i < std::size(lines); ++i, y += lineHeight) {
        drawText(image, lines[i], y, scale, i == 1 ? accent : ink);
    }
    return encodePng(image);
}

}  // namespace pagiro::site
