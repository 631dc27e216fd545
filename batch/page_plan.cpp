#include "batch/page_plan.h"

#include <algorithm>

#include "base/text.h"
#include "regex/regex.h"

namespace pagiro {
namespace {

// Group 1: greedy, so it runs to the last double quote on the marker's line.
constexpr std::string_view tilePrefixPattern = "nextPagePreloadImageURL = \"(.+)\"";
static_assert(tilePrefixPattern.size() == 32);

const Regex& tilePrefixRegex() {
    static const Regex regex(tilePrefixPattern);
    return regex;
}

// Decimal, with one "0" in front below 10.
std::string twoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The prefix is glued behind the site's origin, so anything but a plain path
// would aim the tile requests elsewhere: "//host" and "\\host" name another
// host to URL parsers, a CR or LF breaks the request line.
bool isPathOnSite(std::string_view prefix) {
    if (prefix.empty() || prefix.front() != '/') return false;
    if (prefix.size() > 1 && prefix[1] == '/') return false;
    return std::none_of(prefix.begin(), prefix.end(), [](char c) { return c == '\\' || isControl(c); });
}

}  // namespace

std::optional<PageRange> pageRange(const Section& section) {
    const std::optional<int> first = trailingNumber(section.start);
    const std::optional<int> last = trailingNumber(section.end);
    if (!first || !last) return std::nullopt;
    if (*first < 1 || *first > *last) return std::nullopt;
    // Both are positive here, so the difference cannot overflow.
    if (*last - *first >= maxPagesPerSection) return std::nullopt;
    return PageRange{*first, *last};
}

std::string pageCode(const Section& section, int page) { return section.code + "0" + twoDigits(page); }

std::string pageAddress(const Origin& site, const Edition& edition, const Section& section, int page) {
    return site.text() + "/cgi-bin/viewnews/viewnews.cgi?pub=" + edition.publication + "&date=" + edition.date +
           "&page1=" + pageCode(section, page) + "&full=d&do=view";
}

std::optional<std::string> parseTilePrefix(std::string_view pageDocument) {
    const std::optional<RegexMatch> match = tilePrefixRegex().matchFirst(pageDocument);
    if (!match || match->groups.empty() || !match->groups[0]) return std::nullopt;
    if (!isPathOnSite(*match->groups[0])) return std::nullopt;
    return match->groups[0];
}

std::vector<TileRequest> tileRequests(const Origin& site, std::string_view tilePrefix) {
    const std::string base = site.text() + std::string(tilePrefix);
    std::vector<TileRequest> tiles;
    tiles.reserve(tilesPerPage);
    for (int tile = 1; tile <= tilesPerPage; ++tile) {
        const int row = (tile - 1) / tileColumns;
        const int column = (tile - 1) % tileColumns;
        tiles.push_back(TileRequest{.url = base + twoDigits(tile) + ".png",
                                    .row = row,
                                    .column = column});
    }
    return tiles;
}

}  // namespace pagiro
