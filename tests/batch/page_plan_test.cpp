/*
 * These tests check the pure planning steps of a section batch: pageRange turns a section's first
 * and last page codes into a numeric range, pageAddress builds the viewer address of one page,
 * parseTilePrefix pulls the tile path out of that page's document, and tileRequests expands the
 * path into the page's grid of tile addresses. Each step feeds the next, from range to address to
 * fetched document to prefix to tiles. None of them touches the network; every case works on a
 * shared fixed origin and on literal strings.
 */
#include "batch/page_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace pagiro {
namespace {

// One fixed origin, so every expected address below can be written out in full.
const Origin site{.scheme = "http", .host = "127.0.0.1", .port = 8377};

// Only the page codes vary between cases; every other field is constant, so a result can depend
// only on the codes.
Section section(std::string code, std::string start, std::string end) {
    return Section{.grpi = "1", .code = std::move(code), .name = "要闻", .start = std::move(start),
                   .end = std::move(end), .target = "_self", .main = "1"};
}

// The old planner read the last two characters: "A100" was page 0, "E-3" page
// -3, so "A099".."A100" planned nothing and "E-3".."A99" queued 103 pages of
// bogus addresses (4,326 tasks).
TEST(PagePlan, PageRangeIsTheWholeTrailingNumbers) {
    struct Case {
        std::string start, end;
        // An empty optional means the pair is rejected and nothing is planned.
        std::optional<std::pair<int, int>> range;
    };
    // Each number is all the trailing digits, so "A099".."A100" is 99..100 and "E-3" is 3, not -3.
    // The page count is capped at 999: "A001".."A1000" is 1000 pages and is rejected, while
    // "A002".."A1000" is 999 pages and is accepted.
    const Case cases[] = {
        {"A001", "A012", std::pair{1, 12}},
        {"A099", "A100", std::pair{99, 100}},
        {"A100", "A100", std::pair{100, 100}},
        {"E-3", "E-5", std::pair{3, 5}},
        {"B7", "B7", std::pair{7, 7}},
        {"A001", "A999", std::pair{1, 999}},
        {"A005", "A002", std::nullopt},   // last before first
        {"A000", "A003", std::nullopt},   // page 0
        {"A001", "A1000", std::nullopt},  // 1,000 pages
        {"A002", "A1000", std::pair{2, 1000}},
        {"ABC", "A003", std::nullopt},  // no digits
        {"A001", "", std::nullopt},
        {"A001", "A12x", std::nullopt},
        {"A001", "A99999999999", std::nullopt},  // beyond int
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + " .. " + c.end);
        const std::optional<PageRange> range = pageRange(section("A", c.start, c.end));
        // Presence is compared first, so a wrongly rejected or wrongly accepted pair fails here
        // and is never dereferenced below.
        ASSERT_EQ(range.has_value(), c.range.has_value());
        if (!range) continue;
        EXPECT_EQ(range->first, c.range->first);
        EXPECT_EQ(range->last, c.range->second);
    }
}

TEST(PagePlan, PageAddressNamesThePageByCodeZeroAndNumber) {
    // page1 is the code, a literal "0", and the number padded to two digits: 9 gives "A009" and
    // 100 gives "A0100", because 100 is already wider than two digits.
    const std::pair<int, std::string> cases[] = {
        {1, "A001"}, {9, "A009"}, {10, "A010"}, {99, "A099"}, {100, "A0100"},
    };
    for (const auto& [page, page1] : cases) {
        // The edition's publication and date go into pub and date; the section's own codes do not
        // change the address, only its code letter does.
        EXPECT_EQ(pageAddress(site, Edition{"tsn", "20261212"}, section("A", "A001", "A100"), page),
                  "http://127.0.0.1:8377/cgi-bin/viewnews/viewnews.cgi?pub=tsn&date=20261212&page1=" + page1 +
                      "&full=d&do=view");
    }
}

TEST(PagePlan, TilePrefixOnlyAsAPathOnTheSite) {
    struct Case {
        std::string document;
        std::optional<std::string> prefix;
    };
    // A value is kept only if it is a path on the same site: one leading "/" and no control
    // characters. So "//", "/\", a scheme, a relative path, an empty value, a tab or a CR all give
    // no prefix. The marker name itself is matched without regard to case.
    const Case cases[] = {
        {"<script>\nvar nextPagePreloadImageURL = \"/tiles/tsn/20261212/A001_\";\n</script>",
         "/tiles/tsn/20261212/A001_"},
        {"var NEXTPAGEPRELOADIMAGEURL = \"/t/A_\";", "/t/A_"},
        // Greedy: to the last quote of the marker's line; a later marker is not used.
        {"nextPagePreloadImageURL = \"/a_\"; var b = \"x\";\nnextPagePreloadImageURL = \"/b_\";",
         "/a_\"; var b = \"x"},
        // A CR in the value: the old planner took it, and every tile address
        // of the page was broken.
        {"nextPagePreloadImageURL = \"/tiles/a\r_\";\n", std::nullopt},
        {"nextPagePreloadImageURL = \"/a\t_\";", std::nullopt},
        {"nextPagePreloadImageURL = \"//evil.example/a_\";", std::nullopt},
        {"nextPagePreloadImageURL = \"/\\evil.example/a_\";", std::nullopt},
        {"nextPagePreloadImageURL = \"http://evil.example/a_\";", std::nullopt},
        {"nextPagePreloadImageURL = \"tiles/a_\";", std::nullopt},
        {"nextPagePreloadImageURL = \"\";", std::nullopt},
        {"<html>no marker</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(parseTilePrefix(c.document), c.prefix);
    }
}

TEST(PagePlan, FortyTwoTilesRowByRow) {
    // The prefix is a path, so each tile address is the origin plus the prefix plus the tile's
    // digits.
    const std::vector<TileRequest> tiles = tileRequests(site, "/tiles/tsn/20261212/A001_");
    ASSERT_EQ(tiles.size(), 42u);
    // Ties the expected count to the grid constants, so a change in either is seen here.
    ASSERT_EQ(tileRows * tileColumns, 42);
    struct Expected {
        int tile;
        std::string digits;
        int row, column;
    };
    // Tile n sits at row (n-1)/7 and column (n-1)%7; tile 10 gives row 1 and column 2, and its
    // digits are always two wide ("07", "10").
    for (const Expected& e : {Expected{1, "01", 0, 0}, Expected{7, "07", 0, 6},
                              Expected{8, "08", 1, 0}, Expected{10, "10", 1, 2},
                              Expected{36, "36", 5, 0}, Expected{42, "42", 5, 6}}) {
        SCOPED_TRACE(e.tile);
        const TileRequest& t = tiles[static_cast<std::size_t>(e.tile - 1)];
        EXPECT_EQ(t.url, "http://127.0.0.1:8377/tiles/tsn/20261212/A001_" + e.digits + ".png");
        EXPECT_EQ(t.row, e.row);
        EXPECT_EQ(t.column, e.column);
    }
    // The sets prove that no two tiles share a grid place or an address.
    std::set<std::string> urls;
    std::set<std::pair<int, int>> places;
    for (const TileRequest& t : tiles) {
        places.emplace(t.row, t.column);
        urls.insert(t.url);
    }
    EXPECT_EQ(places.size(), 42u);
    EXPECT_EQ(urls.size(), 42u);
}

}  // namespace
}  // namespace pagiro
