#include "tools/sample-site/tile_painter.h"

#include <array>
#include <cstring>

#include "pages/cairo_handles.h"

namespace pagiro::site {
namespace {

struct Rgb {
    int red, green, blue;
};

// Five paper shades picked at random per pixel (noise that deflate cannot
// shrink, so the file size follows the pixel count: about 0.6 bytes a pixel),
// an ink and an accent: a handful of colours, as on a scanned page.
constexpr std::array<int, 5> paperShades = {232, 235, 238, 241, 244};
constexpr Rgb ink = {inkColour >> 16, inkColour >> 8 & 0xFF, inkColour & 0xFF};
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

void addRectangle(cairo_t* context, const Box& box) { cairo_rectangle(context, box.x, box.y, box.width, box.height); }

void drawFrames(cairo_t* context, const PageLayout& page) {
    constexpr int line = 2;
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_EVEN_ODD);
    for (const Box& frame : page.frames) {
        addRectangle(context, frame);
        addRectangle(context, {frame.x + line, frame.y + line, frame.width - 2 * line, frame.height - 2 * line});
    }
    cairo_fill(context);
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
}

// Diagonal hatching stands in for the photograph. Painted from a small
// repeating image anchored to the page rather than stroked: strokes cut at a
// tile's edge do not always give the pixels the neighbouring tile gives.
void drawPicture(cairo_t* context, const Box& picture, Rgb colour) {
    if (picture.empty()) return;
    constexpr int period = 12;
    constexpr int thickness = 3;
    const CairoSurface cell(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, period, period));
    if (cairo_surface_status(cell.get()) != CAIRO_STATUS_SUCCESS) return;
    unsigned char* const data = cairo_image_surface_get_data(cell.get());
    const int stride = cairo_image_surface_get_stride(cell.get());
    const std::uint32_t opaque = 0xFF000000U | static_cast<std::uint32_t>(colour.red) << 16 |
                                 static_cast<std::uint32_t>(colour.green) << 8 | static_cast<std::uint32_t>(colour.blue);
    for (int y = 0; y < period; ++y) {
        for (int x = 0; x < period; ++x) {
            const std::uint32_t pixel = (x + y) % period < thickness ? opaque : 0;
            std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, &pixel, sizeof pixel);
        }
    }
    cairo_surface_mark_dirty(cell.get());
    const CairoPattern pattern(cairo_pattern_create_for_surface(cell.get()));
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
    cairo_set_source(context, pattern.get());
    addRectangle(context, picture);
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

std::vector<std::uint8_t> paintTile(const TileLabel& label, const PageLayout& page, const Box& where) {
    const CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, where.width, where.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    paintPaper(surface.get(), seedFor(label));

    const CairoContext context(cairo_create(surface.get()));
    cairo_t* const cr = context.get();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Whole pixels only: the same shape lands on the same pixels of the page
    // whichever tile draws it.
    cairo_translate(cr, -where.x, -where.y);
    const Rgb accent = accents[static_cast<std::size_t>(label.sectionIndex) % std::size(accents)];
    drawPicture(cr, page.text.picture, accent);
    setColour(cr, accent);
    drawFrames(cr, page);
    setColour(cr, ink);
    for (const Box& rule : page.rules) {
        if (!rule.empty()) addRectangle(cr, rule);
    }
    cairo_fill(cr);
    for (const GlyphRun& run : page.runs) {
        // The box holds the ink as the font measures it; the rasteriser may
        // round a pixel further.
        const Box reached{run.box.x - 2, run.box.y - 2, run.box.width + 4, run.box.height + 4};
        if (!where.overlaps(reached)) continue;
        cairo_set_scaled_font(cr, run.font.get());
        cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
    }
    cairo_surface_flush(surface.get());
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return {};

    std::vector<std::uint8_t> png;
    png.reserve(static_cast<std::size_t>(where.width) * static_cast<std::size_t>(where.height));
    if (cairo_surface_write_to_png_stream(surface.get(), appendToBytes, &png) != CAIRO_STATUS_SUCCESS) return {};
    return png;
}

}  // namespace pagiro::site
