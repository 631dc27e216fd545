#pragma once
// Draws one tile of a page: paper texture, a border, and the section code with
// the page number, the tile number and the tile's row-column name in large
// letters, so that a stitched page can be checked by eye.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample-site/tile_geometry.h"

namespace pagiro::site {

struct TileLabel {
    std::string sectionCode;  // "A"
    int page = 1;
    int tile = 1;             // 1 to 42, row by row in a grid of 7 columns
    int sectionIndex = 0;     // picks the accent colour
    std::string date;         // of the edition: another edition's tiles differ
};

// A PNG of the given size, encoded by cairo. The texture is random but fixed
// by the label, so the same label always gives the same bytes. Empty when
// cairo fails.
std::vector<std::uint8_t> paintTile(const TileLabel& label, TileSize size);

}  // namespace pagiro::site
