#pragma once
// A sample page set in type: the ground truth together with every glyph at its
// place on the page and the rules and frames between the blocks. Laid out once
// per page; each tile then draws the part of it that falls on the tile.

#include <cairo.h>

#include <memory>
#include <vector>

#include "tools/sample-site/page_text.h"

namespace pagiro::site {

struct GlyphRun {
    std::shared_ptr<cairo_scaled_font_t> font;
    std::vector<cairo_glyph_t> glyphs;  // in page pixels, on whole pixels
    Box box;                            // the line's box
};

struct PageLayout {
    PageText text;
    std::vector<GlyphRun> runs;
    std::vector<Box> rules;   // solid, in ink
    std::vector<Box> frames;  // two pixels wide, in the section's accent
};

// Null runs and an empty text when the fonts are missing.
PageLayout layOutPage(const PageKey& key, TileSize size);

}  // namespace pagiro::site
