#pragma once
// Where each tile of a page goes, from the tiles' real sizes: a tile follows
// the tiles before it in its row, a row the rows above it, and a row is as
// tall as its tallest tile. Never an assumed size.

#include <vector>

namespace pagiro {

struct TileSize {
    int width = 0;
    int height = 0;
};

struct PageLayout {
    int width = 0;   // the widest row
    int height = 0;  // all rows
    std::vector<int> rowTops;
    std::vector<int> rowHeights;
    std::vector<int> tileLefts;  // per tile, row by row
    // Whether the tiles cover the whole page: rows of one width, and every
    // tile as tall as its row. Anything they leave is transparent.
    bool gapless = true;
};

// sizes[row * columns + column]; rows * columns of them.
PageLayout layOutPage(int rows, int columns, const std::vector<TileSize>& sizes);

}  // namespace pagiro
