#pragma once
// One section's pages, each page's viewer document and the 42 tiles it points
// to: the addresses and names the batch queues, worked out from the site's
// texts without touching the network or the disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/page_grid.h"
#include "catalogue/section.h"
#include "web/origin.h"

namespace pagiro {

// No edition has a section this long; a larger range is a misread page code.
inline constexpr int maxPagesPerSection = 999;

struct PageRange {
    int first;
    int last;
};

// The whole trailing numbers of gstart and gend ("A001" is page 1, "A100"
// page 100); nothing when either has none, when first > last or first < 1, or
// when the range spans more than maxPagesPerSection pages.
std::optional<PageRange> pageRange(const Section& section);

// The page's code as the site names it and prints it: the section code, "0"
// and the page number with one "0" in front below 10 (A001, A009, A010, A0100).
std::string pageCode(const Section& section, int page);
// The viewer document of one page: page1 is the page's code.
std::string pageAddress(const Origin& site, const Edition& edition, const Section& section, int page);

// The path on the site that the page's tile addresses begin with, taken from
// the page's nextPagePreloadImageURL; nothing when there is none or when it is
// not a plain path on the site (must begin with "/", not "//"; no control
// character, no backslash).
std::optional<std::string> parseTilePrefix(std::string_view pageDocument);

struct TileRequest {
    std::string url;
    int row;
    int column;
};

// The page's 42 tiles, row by row: site + prefix + 01..42 + ".png".
std::vector<TileRequest> tileRequests(const Origin& site, std::string_view tilePrefix);

}  // namespace pagiro
