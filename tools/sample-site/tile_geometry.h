#pragma once
// The size of each tile of a page. Like the real site's, a page is 7 columns by
// 6 rows of equal tiles except at its right and bottom edges: the last column is
// narrower and the last row shorter, so whoever stitches a page cannot assume
// one size for all 42.

#include "base/page_grid.h"

namespace pagiro::site {

using pagiro::tileColumns;
using pagiro::tileRows;

struct TileSize {
    int width = 0;
    int height = 0;
    bool operator==(const TileSize&) const = default;
};

// tile is 1 to 42, row by row. For the default 40 KB: 256 x 256, the last
// column 180 wide, the last row 150 high; other sizes scale the three alike.
TileSize tileSize(int tile, int tileKb);

}  // namespace pagiro::site
