#pragma once
// Tiles and page images made with cairo for the pages suite, a folder that
// cleans up after itself, and the pixels of a PNG as cairo decodes it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <spng.h>

#include "pages/page_image.h"

namespace pagiro::test {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct Size {
    int width = 0;
    int height = 0;
};

// The opaque colour (0xffRRGGBB) of pixel x, y of the pattern numbered seed:
// no two seeds below 42 share a pixel at the same spot.
std::uint32_t patternPixel(int seed, int x, int y);

// An opaque PNG of the given size with patternPixel(seed, ...).
void writePatternPng(const std::filesystem::path& file, Size size, int seed);

// patternPixel where x + y is odd, fully transparent (0) where it is even.
std::uint32_t holedPixel(int seed, int x, int y);
// A PNG with alpha of the given size with holedPixel(seed, ...).
void writeHoledPng(const std::filesystem::path& file, Size size, int seed);

// An opaque PNG of the given size whose pixels take only `colours` colours
// (1 to 256), as a scanned page of a few inks: the same colours for every seed,
// in a pattern that differs by seed.
void writeFewColoursPng(const std::filesystem::path& file, Size size, int seed, int colours);

// An opaque, interlaced PNG with patternPixel(seed, ...), written by libspng.
void writeInterlacedPng(const std::filesystem::path& file, Size size, int seed);
// A PNG of header and its raw pixels, written by libspng as another writer
// would, with the pHYs chunk phys when given.
void writeSpngPng(const std::filesystem::path& file, const spng_ihdr& header, const std::vector<std::uint8_t>& pixels,
                  const spng_phys* phys = nullptr);

using TileWriter = std::function<void(const std::filesystem::path& file, Size size, int seed)>;

// The tiles "<row>-<column>.png" in folder, tile (r, c) of sizes[r][c] written
// by write with seed r * columns + c, and the grid naming them.
TileGrid writeTiles(const std::filesystem::path& folder, const std::vector<std::vector<Size>>& sizes,
                    const TileWriter& write = writePatternPng);

// Opaque tiles of one size whose pixels are noise, so their page compresses
// as badly as a photo: its encoding writes all along the way.
TileGrid writeNoisyTiles(const std::filesystem::path& folder, int rows, int columns, Size size);

// Premultiplied ARGB as cairo reads it; an opaque PNG reads as alpha 0xff.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // row by row

    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y * width + x)]; }
};
Pixels readPng(const std::filesystem::path& file);

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

// The standard output of a shell command, or nothing when it could not run or failed.
bool runCommand(const std::string& command, std::string& output);
bool haveProgram(const std::string& name);

}  // namespace pagiro::test
