#pragma once
// What a sample page says, and where: the ground truth that a recogniser's
// output is measured against. Deterministic: the same page and size always
// give the same text in the same places, and the tiles show exactly this.

#include <string>
#include <vector>

#include "tools/sample-site/tile_geometry.h"

namespace pagiro::site {

enum class BlockKind { headline, body, caption, vertical, small };
const char* kindName(BlockKind kind);

struct TextLine {
    std::string text;  // UTF-8; a vertical block's line is one column, top to bottom
    Box box;           // the em boxes of its characters and all of their ink
    bool operator==(const TextLine&) const = default;
};

struct TextBlock {
    BlockKind kind = BlockKind::body;
    std::string text;  // its lines joined, a paragraph's end as "\n"
    Box box;           // holds every line
    std::vector<TextLine> lines;  // vertical: columns from right to left
    bool operator==(const TextBlock&) const = default;
};

struct PageKey {
    std::string sectionCode;  // "A"
    int page = 1;
    std::string date;         // "20261212"
};

struct PageText {
    // Headline, the body columns from left to right, caption, small print,
    // then the vertical box. A block with no room on a small page is left out.
    std::vector<TextBlock> blocks;
    Box picture;  // the picture box the caption sits under; empty when left out
    // The horizontal blocks' text in reading order, one block a line.
    std::string readingText() const;
    bool operator==(const PageText&) const = default;
};

// Empty (no blocks) when the fonts are missing: see cjkFonts().
PageText pageText(const PageKey& key, TileSize size);

}  // namespace pagiro::site
