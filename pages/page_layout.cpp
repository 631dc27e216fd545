/*
 * Places each tile from the tiles' real sizes: a tile's left is the sum of the widths before it in
 * its row, and a row's top is the sum of the heights above. e.g. rows of 300+300 and 300+280
 * pixels give width 600 and clear gapless.
 */
#include "pages/page_layout.h"

#include <algorithm>
#include <cstddef>

namespace pagiro {

PageLayout layOutPage(int rows, int columns, const std::vector<TileSize>& sizes) {
    PageLayout layout;
    int firstRowWidth = -1;
    for (int row = 0; row < rows; ++row) {
        int left = 0;
        int rowHeight = 0;
        for (int column = 0; column < columns; ++column) {
            const TileSize tile = sizes[static_cast<std::size_t>(row * columns + column)];
            layout.tileLefts.push_back(left);
            left += tile.width;
            rowHeight = std::max(rowHeight, tile.height);
        }
        for (int column = 0; column < columns; ++column) {
            layout.gapless = layout.gapless && sizes[static_cast<std::size_t>(row * columns + column)].height == rowHeight;
        }
        // firstRowWidth is -1 until the first row sets it; every later row must match that width
        // to stay gapless.
        if (firstRowWidth < 0) firstRowWidth = left;
        layout.gapless = layout.gapless && left == firstRowWidth;
        layout.width = std::max(layout.width, left);
        layout.rowTops.push_back(layout.height);
        layout.rowHeights.push_back(rowHeight);
        layout.height += rowHeight;
    }
    return layout;
}

}  // namespace pagiro
