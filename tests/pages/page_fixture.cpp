/*
 * Helpers for the pages tests: a temporary folder made with mkdtemp and removed with its contents
 * on destruction, and PNG writers that fill a cairo image surface from a pixel function of seed, x
 * and y, or encode raw pixels with libspng. A tile-grid builder names tiles "<row>-<column>.png",
 * a reader returns a PNG's pixels as cairo decodes them, and shell helpers run commands through
 * popen. The pixel functions hold no state, so a test can recompute any expected pixel from the
 * same seed and coordinates.
 */
#include "page_fixture.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "pages/cairo_handles.h"

namespace pagiro::test {
namespace {

using Surface = CairoSurface;

// Deleter that lets a unique_ptr close a popen stream.
struct PipeClose {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

}  // namespace

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pagiro-pages-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so pattern becomes the created
    // folder's path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Red depends only on seed, green on x and y, blue on all three; seed 1 at x 2, y 3 gives red 7,
// green 43 (0x2b), blue 98 (0x62): 0xff072b62.
std::uint32_t patternPixel(int seed, int x, int y) {
    const auto red = static_cast<std::uint32_t>(seed * 6 + 1) & 0xffu;
    const auto green = static_cast<std::uint32_t>(x * 17 + y * 3) & 0xffu;
    const auto blue = static_cast<std::uint32_t>(y * 29 + x * 5 + seed) & 0xffu;
    return 0xff000000u | red << 16 | green << 8 | blue;
}

// Where x + y is even the pixel is 0, transparent black.
std::uint32_t holedPixel(int seed, int x, int y) { return (x + y) % 2 == 0 ? 0 : patternPixel(seed, x, y); }

namespace {

void writePng(const std::filesystem::path& file, cairo_format_t format, Size size, int seed,
              const std::function<std::uint32_t(int seed, int x, int y)>& pixel) {
    const Surface surface{cairo_image_surface_create(format, size.width, size.height)};
    ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
    // cairo needs a flush before its pixel data is touched directly, and mark_dirty afterwards so
    // it sees the change.
    cairo_surface_flush(surface.get());
    unsigned char* const data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < size.height; ++y) {
        // Rows are found by stride, which may exceed width * 4.
        auto* const row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < size.width; ++x) row[x] = pixel(seed, x, y);
    }
    cairo_surface_mark_dirty(surface.get());
    ASSERT_EQ(cairo_surface_write_to_png(surface.get(), file.c_str()), CAIRO_STATUS_SUCCESS) << file;
}

}  // namespace

void writePatternPng(const std::filesystem::path& file, Size size, int seed) {
    writePng(file, CAIRO_FORMAT_RGB24, size, seed, patternPixel);
}

void writeHoledPng(const std::filesystem::path& file, Size size, int seed) {
    // Only alpha 0 and 0xff: premultiplied or not, the pixels are the same.
    writePng(file, CAIRO_FORMAT_ARGB32, size, seed, holedPixel);
}

namespace {

std::uint32_t noisePixel(int seed, int x, int y) {
    // Multiplies and xor-shifts seed, x and y together so neighbouring pixels differ, which keeps
    // the PNG from compressing well.
    std::uint32_t h = static_cast<std::uint32_t>(seed) * 0x9e3779b9u ^ static_cast<std::uint32_t>(x) * 0x85ebca6bu ^
                      static_cast<std::uint32_t>(y) * 0xc2b2ae35u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    // Alpha is forced opaque; the low 24 bits are the colour.
    return 0xff000000u | (h & 0xffffffu);
}

}  // namespace

TileGrid writeNoisyTiles(const std::filesystem::path& folder, int rows, int columns, Size size) {
    TileGrid grid{rows, columns, {}};
    for (int tile = 0; tile < rows * columns; ++tile) {
        // Tile index 8 in 7 columns is row 1, column 1, "1-1.png"; its seed is the tile index.
        const auto file = folder / (std::to_string(tile / columns) + "-" + std::to_string(tile % columns) + ".png");
        writePng(file, CAIRO_FORMAT_RGB24, size, tile, noisePixel);
        grid.tiles.push_back(file);
    }
    return grid;
}

void writeFewColoursPng(const std::filesystem::path& file, Size size, int seed, int colours) {
    writePng(file, CAIRO_FORMAT_RGB24, size, seed, [colours](int seed, int x, int y) {
        // Colour indexes run 0 to colours - 1; with two colours, index 0 becomes 0xffa0b0c0 and
        // index 1 becomes 0x010305 ^ 0xa0b0c0, giving 0xffa1b3c5.
        const auto colour = static_cast<std::uint32_t>((x * 7 + y * 13 + seed * 5) % colours);
        return 0xff000000u | ((colour * 0x010305u) ^ 0x00a0b0c0u);
    });
}

void writeSpngPng(const std::filesystem::path& file, const spng_ihdr& header, const std::vector<std::uint8_t>& pixels,
                  const spng_phys* phys) {
    struct ContextFree {
        void operator()(spng_ctx* context) const { spng_ctx_free(context); }
    };
    const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    // Keeps the encoded PNG in memory, fetched with spng_get_png_buffer and released with free.
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Copied because spng_set_ihdr takes a non-const pointer.
    spng_ihdr ihdr = header;
    spng_set_ihdr(context.get(), &ihdr);
    if (phys) {
        spng_phys stated = *phys;
        ASSERT_EQ(spng_set_phys(context.get(), &stated), 0);
    }
    // pixels must be packed rows in the header's format: three bytes a pixel for 8-bit truecolour.
    ASSERT_EQ(spng_encode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    std::size_t length = 0;
    int error = 0;
    const std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(context.get(), &length, &error),
                                                          &std::free);
    ASSERT_EQ(error, 0);
    // An ASSERT above returns early from this void function, so a failed encode writes no file.
    writeBytes(file, std::string(static_cast<const char*>(png.get()), length));
}

void writeInterlacedPng(const std::filesystem::path& file, Size size, int seed) {
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(size.width);
    header.height = static_cast<std::uint32_t>(size.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    header.interlace_method = SPNG_INTERLACE_ADAM7;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const std::uint32_t pixel = patternPixel(seed, x, y);
            // Bytes in R, G, B order, taken from 0xffRRGGBB.
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                                         static_cast<std::uint8_t>(pixel)});
        }
    }
    writeSpngPng(file, header, pixels);
}

TileGrid writeTiles(const std::filesystem::path& folder, const std::vector<std::vector<Size>>& sizes,
                    const TileWriter& write) {
    TileGrid grid;
    grid.rows = static_cast<int>(sizes.size());
    // The column count comes from the first row; every row must be as long.
    grid.columns = static_cast<int>(sizes.front().size());
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            const auto file = folder / (std::to_string(row) + "-" + std::to_string(column) + ".png");
            // The seed is row * columns + column, so row 1, column 2 of three columns gets 5.
            write(file, sizes[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)],
                  row * grid.columns + column);
            grid.tiles.push_back(file);
        }
    }
    return grid;
}

Pixels readPng(const std::filesystem::path& file) {
    const Surface surface{cairo_image_surface_create_from_png(file.c_str())};
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        // A non-fatal failure: the caller gets empty Pixels and its own checks report the
        // mismatch.
        ADD_FAILURE() << file << ": " << cairo_status_to_string(cairo_surface_status(surface.get()));
        return {};
    }
    // An opaque PNG reads as RGB24, whose top byte cairo leaves unused; it is set to 0xff so
    // pixels compare with patternPixel's values.
    const bool opaque = cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_RGB24;
    Pixels pixels;
    pixels.width = cairo_image_surface_get_width(surface.get());
    pixels.height = cairo_image_surface_get_height(surface.get());
    const unsigned char* const data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < pixels.height; ++y) {
        const auto* const row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < pixels.width; ++x) pixels.argb.push_back(opaque ? (row[x] | 0xff000000u) : row[x]);
    }
    return pixels;
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A missing file reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

bool runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* const raw = popen(command.c_str(), "r");
    if (raw == nullptr) return false;
    std::unique_ptr<FILE, PipeClose> pipe(raw);
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), got);
    // release keeps the unique_ptr from closing the pipe a second time; pclose gives the command's
    // exit status, and 0 means success, while output is kept either way.
    return pclose(pipe.release()) == 0;
}

bool haveProgram(const std::string& name) {
    std::string ignored;
    // command -v succeeds only when the shell finds the program.
    return runCommand("command -v " + name + " >/dev/null 2>&1", ignored);
}

}  // namespace pagiro::test
