#pragma once
// The resolution a site's page images are printed at: what makes their
// pixels a size on paper. The page image states it (PNG pHYs), and what
// reads a page takes it from there: the PDF's page size (points = pixels x
// 72 / dpi) and the text reader's layout.

#include <cstdint>

namespace pagiro {

// A site that says nothing of its own: the resolution at which its body text
// (20-30 pixels a character) is print of 7-11 points. A site whose pages are
// drawn finer or coarser gives its own through TileGrid.
constexpr int defaultPageDpi = 200;

// No page is printed coarser or finer (an image setter's); a resolution
// outside is taken as unstated.
constexpr int lowestPageDpi = 10;
constexpr int highestPageDpi = 4800;

// pHYs counts pixels a metre, which no whole number of inches fills exactly:
// written rounded, read back to the whole dpi it was written for.
constexpr std::uint32_t pixelsPerMetre(int dpi) { return std::uint32_t(dpi * 10000.0 / 254.0 + 0.5); }
constexpr int dpiOfPixelsPerMetre(std::uint32_t perMetre) { return int(perMetre * 254.0 / 10000.0 + 0.5); }

// The resolution a page image states (0: none), or the default when it states
// none a page could have.
constexpr int pageDpi(int stated) {
    return stated >= lowestPageDpi && stated <= highestPageDpi ? stated : defaultPageDpi;
}

}  // namespace pagiro
