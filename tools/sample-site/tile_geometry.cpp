#include "tools/sample-site/tile_geometry.h"

#include <algorithm>
#include <cmath>

namespace pagiro::site {
namespace {

// The texture costs about 0.6 bytes per pixel once compressed, so a full tile
// of 256 x 256 is about 40 KB.
constexpr double fullSideAt40Kb = 256.0;
constexpr int minimumSide = 48;

int scaled(int side, int numerator) { return static_cast<int>(std::lround(side * numerator / 256.0)); }

}  // namespace

TileSize tileSize(int tile, int tileKb) {
    const int side = std::max(
        minimumSide, static_cast<int>(std::lround(fullSideAt40Kb * std::sqrt(std::max(1, tileKb) / 40.0))));
    const int index = tile - 1;
    const bool lastColumn = index % tileColumns == tileColumns - 1;
    const bool lastRow = index / tileColumns == tileRows - 1;
    return {lastColumn ? scaled(side, 180) : side, lastRow ? scaled(side, 150) : side};
}

TileSize pageSize(int tileKb) {
    const Box last = tileBox(tilesPerPage, tileKb);
    return {last.right(), last.bottom()};
}

Box tileBox(int tile, int tileKb) {
    // Every tile before the last column and row has the full side.
    const int side = tileSize(1, tileKb).width;
    const int index = tile - 1;
    const TileSize size = tileSize(tile, tileKb);
    return {index % tileColumns * side, index / tileColumns * side, size.width, size.height};
}

}  // namespace pagiro::site
