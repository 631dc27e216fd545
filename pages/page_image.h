#pragma once
// A complete page from its tiles (PNG in and out, with libspng), and a
// section's PDF from its pages (qpdf). Lossless.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/failure.h"
#include "pages/page_resolution.h"

namespace pagiro {

// The tiles of one page, row by row: tiles[row * columns + column].
struct TileGrid {
    int rows = 6;
    int columns = 7;
    std::vector<std::filesystem::path> tiles;
    int dotsPerInch = defaultPageDpi;  // what the page image states its resolution to be
};

// What stitching a page came to: nullopt on success, and when a tile was
// the reason it failed (missing, or not a whole image), which one.
struct PageOutcome {
    std::optional<Failure> failure;
    std::optional<std::size_t> badTile;  // index into TileGrid::tiles
};

// Stitches the tiles into one PNG at out. Each tile is placed by the real
// widths of the tiles before it in its row and the real heights of the rows
// above (a row is as tall as its tallest tile), never by an assumed size.
// Writes out + ".tmp" and renames it, never replacing a file. nullopt on success.
// Once stop is requested it gives up soon (cancelled), leaving nothing behind.
PageOutcome stitchPage(const TileGrid& grid, const std::filesystem::path& out, std::stop_token stop = {});
// The same, when which tile failed does not matter.
std::optional<Failure> assemblePage(const TileGrid& grid, const std::filesystem::path& out,
                                    std::stop_token stop = {});

// One PDF page per image, in the order given, each page the image's size at
// the resolution it states, the pixels kept as they are. Same writing rule.
// nullopt on success.
std::optional<Failure> writePdf(const std::vector<std::filesystem::path>& pageImages,
                                const std::filesystem::path& out, std::stop_token stop = {});

}  // namespace pagiro
