#pragma once
// Draws one tile of a page: paper texture, and over it the part of the page's
// type, rules and frames that falls on the tile. Neighbouring tiles continue
// each other without a seam, so a page stitched in the wrong order shows it.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample-site/text_layout.h"
#include "tools/sample-site/tile_geometry.h"

namespace pagiro::site {

// The colour of the type and the rules, 0xRRGGBB: no other colour on a page is this one.
inline constexpr std::uint32_t inkColour = 0x1C1C24;

// Which tile of which page: its paper texture follows from it.
struct TileLabel {
    std::string sectionCode;  // "A"
    int page = 1;
    int tile = 1;             // 1 to 42, row by row in a grid of 7 columns
    int sectionIndex = 0;     // picks the accent colour
    std::string date;         // of the edition: another edition's tiles differ
};

// A PNG of the part `where` of the page, encoded by cairo. The texture is
// random but fixed by the label, so the same label always gives the same
// bytes. Empty when cairo fails.
std::vector<std::uint8_t> paintTile(const TileLabel& label, const PageLayout& page, const Box& where);

}  // namespace pagiro::site
