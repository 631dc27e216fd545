#include "tools/sample-site/tile_painter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "tools/sample-site/bitmap_font.h"
#include "tools/sample-site/cairo_handles.h"
#include "tools/sample-site/edition.h"

namespace pagiro::site {
namespace {

struct Rgb {
    int red, green, blue;
};

// Five paper shades picked at random per pixel (noise that deflate cannot
// shrink, so the file size follows the pixel count: about 0.6 bytes a pixel),
// an ink and an accent: a handful of colours, as on a scanned page.
constexpr std::array<int, 5> paperShades = {232, 235, 238, 241, 244};
constexpr Rgb ink = {28, 28, 36};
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
    for (const char c : label.date) seed = (seed ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
    seed = (seed ^ static_cast<std::uint64_t>(label.page)) * 1099511628211ULL;
    return (seed ^ static_cast<std::uint64_t>(label.tile)) * 1099511628211ULL;
}

void paintPaper(cairo_surface_t* surface, std::uint64_t seed) {
    cairo_surface_flush(surface);
    unsigned char* const data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    Noise noise(seed);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint64_t bits = 0;
        for (int x = 0; x < width; ++x, bits >>= 8) {
            if (x % 8 == 0) bits = noise.next();
            const auto shade = static_cast<std::uint32_t>(paperShades[(bits & 0xFF) % paperShades.size()]);
            // RGB24 keeps each pixel as one native 32-bit word, 0x00RRGGBB.
            const std::uint32_t pixel = shade << 16 | shade << 8 | (shade - 14);
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &pixel, sizeof pixel);
        }
    }
    cairo_surface_mark_dirty(surface);
}

void setColour(cairo_t* context, Rgb colour) {
    cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

// Centred horizontally, top edge at y; every dot is a whole-pixel square.
void drawText(cairo_t* context, int width, std::string_view text, int y, int scale) {
    const int advance = (glyphWidth + 1) * scale;
    int x = (width - static_cast<int>(text.size()) * advance + scale) / 2;
    for (const char c : text) {
        const Glyph& glyph = glyphFor(c);
        for (int row = 0; row < glyphHeight; ++row) {
            for (int column = 0; column < glyphWidth; ++column) {
                if (glyph[static_cast<std::size_t>(row)] & (0x10 >> column)) {
                    cairo_rectangle(context, x + column * scale, y + row * scale, scale, scale);
                }
            }
        }
        x += advance;
    }
    cairo_fill(context);
}

cairo_status_t appendToBytes(void* closure, const unsigned char* data, unsigned int length) {
    try {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

}  // namespace

std::vector<std::uint8_t> paintTile(const TileLabel& label, TileSize size) {
    const CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    paintPaper(surface.get(), seedFor(label));

    const CairoContext context(cairo_create(surface.get()));
    cairo_set_antialias(context.get(), CAIRO_ANTIALIAS_NONE);
    const Rgb accent = accents[static_cast<std::size_t>(label.sectionIndex) % std::size(accents)];

    const int border = std::max(1, std::min(size.width, size.height) / 128);
    setColour(context.get(), accent);
    cairo_set_fill_rule(context.get(), CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(context.get(), 0, 0, size.width, size.height);
    cairo_rectangle(context.get(), border, border, size.width - 2 * border, size.height - 2 * border);
    cairo_fill(context.get());
    cairo_set_fill_rule(context.get(), CAIRO_FILL_RULE_WINDING);

    const int row = (label.tile - 1) / tileColumns;
    const std::string lines[] = {
        label.sectionCode + std::to_string(label.page), std::string("#").append(twoDigitNumber(label.tile)),
        std::to_string(row).append("-").append(std::to_string(label.tile - 1 - tileColumns * row))};
    std::size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, line.size());
    const int byWidth = size.width * 3 / 4 / (static_cast<int>(widest) * (glyphWidth + 1));
    const int byHeight = size.height * 3 / 4 / (3 * (glyphHeight + 2));
    const int scale = std::max(1, std::min(byWidth, byHeight));
    const int lineHeight = (glyphHeight + 2) * scale;
    int y = (size.height - 3 * lineHeight + 2 * scale) / 2;
    for (std::size_t i = 0; i < std::size(lines); ++i, y += lineHeight) {
        setColour(context.get(), i == 1 ? accent : ink);
        drawText(context.get(), size.width, lines[i], y, scale);
    }
    cairo_surface_flush(surface.get());
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return {};

    std::vector<std::uint8_t> png;
    png.reserve(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    if (cairo_surface_write_to_png_stream(surface.get(), appendToBytes, &png) != CAIRO_STATUS_SUCCESS) return {};
    return png;
}

}  // namespace pagiro::site
