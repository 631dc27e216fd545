#include "pages/page_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file_system.h"
#include "pages/cairo_output.h"
#include "pages/decoded_png.h"
#include "pages/owned_tmp_file.h"
#include "pages/page_canvas.h"

namespace pagiro {
namespace {

bool gridIsWhole(const TileGrid& grid) {
    return grid.rows > 0 && grid.columns > 0 &&
           grid.tiles.size() == static_cast<std::size_t>(grid.rows) * static_cast<std::size_t>(grid.columns);
}

}  // namespace

std::optional<Failure> assemblePage(const TileGrid& grid, const std::filesystem::path& out,
                                    std::stop_token stop) {
    const std::string outName = utf8FromPath(out);
    if (!gridIsWhole(grid)) {
        return Failure{Cause::badContent, outName + ": " + std::to_string(grid.tiles.size()) + " tiles for " +
                                              std::to_string(grid.rows) + " x " + std::to_string(grid.columns)};
    }
    // Claimed before any tile is read: a page that is there already, or that
    // another writer is making, costs no decoding.
    OwnedTmpFile output(out, stop);
    if (auto failure = output.open()) return failure;

    // One decoded tile at a time: decode, copy into the page, release.
    PageCanvas canvas;
    int pageWidth = 0;
    int top = 0;
    // Whether the tiles leave any part of the page unpainted: a row narrower
    // than the widest, or a tile shorter than its row.
    int firstRowWidth = -1;
    bool gapless = true;
    for (int row = 0; row < grid.rows; ++row) {
        int left = 0;
        int rowHeight = 0;
        int firstTileHeight = -1;
        for (int column = 0; column < grid.columns; ++column) {
            if (stop.stop_requested()) return Failure{Cause::cancelled, {}};
            const std::filesystem::path& file = grid.tiles[static_cast<std::size_t>(row * grid.columns + column)];
            const DecodedPng tile = decodePng(file);
            if (tile.failure) return tile.failure;
            const std::string tileName = utf8FromPath(file);
            if (auto failure = canvas.reserve(left + tile.width, top + tile.height,
                                              std::int64_t{tile.width} * grid.columns,
                                              std::int64_t{tile.height} * grid.rows, tileName)) {
                return failure;
            }
            if (auto failure = canvas.place(tile.surface.get(), left, top, tile.width, tile.height, tileName)) {
                return failure;
            }
            left += tile.width;
            rowHeight = std::max(rowHeight, tile.height);
            if (firstTileHeight < 0) firstTileHeight = tile.height;
            gapless = gapless && tile.height == firstTileHeight;
        }
        if (firstRowWidth < 0) firstRowWidth = left;
        gapless = gapless && left == firstRowWidth;
        pageWidth = std::max(pageWidth, left);
        top += rowHeight;
    }

    const SurfaceOwner page = canvas.covered(pageWidth, top, gapless);
    if (auto failure = cairoFailure(cairo_surface_status(page.get()), outName)) return failure;
    if (auto failure = cairoFailure(cairo_surface_write_to_png_stream(page.get(), writeToTmpFile, &output),
                                    outName, &output)) {
        return failure;
    }
    if (stop.stop_requested()) return Failure{Cause::cancelled, {}};
    return output.commit();
}

}  // namespace pagiro
