#pragma once
// The size of each tile of a page. Like the real site's, a page is 7 columns by
// 6 rows of equal tiles except at its right and bottom edges: the last column is
// narrower and the last row shorter, so whoever stitches a page cannot assume
// one size for all 42.

#include "base/page_grid.h"

namespace pagiro::site {

using pagiro::tileColumns;
using pagiro::tileRows;
using pagiro::tilesPerPage;

struct TileSize {
    int width = 0;
    int height = 0;
    bool operator==(const TileSize&) const = default;
};

// tile is 1 to 42, row by row. For the default 40 KB: 256 x 256, the last
// column 180 wide, the last row 150 high; other sizes scale the three alike.
TileSize tileSize(int tile, int tileKb);

// A rectangle in page pixels, right and bottom edges excluded.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool overlaps(const Box& other) const {
        return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
    }
    bool operator==(const Box&) const = default;
};

// The whole page the 42 tiles are cut from (1716 x 1430 for 40 KB), and where
// each tile lies on it.
TileSize pageSize(int tileKb);
Box tileBox(int tile, int tileKb);

}  // namespace pagiro::site
