#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "pages/page_image.h"
#include "pages/png_chunks.h"

namespace pagiro::test {
namespace {

using Sizes = std::vector<std::vector<Size>>;

// The regular shape of a page: 6 rows of 7, the last column narrower and the
// last row shorter than the rest.
Sizes edgeTilesSmaller() {
    Sizes sizes(6, std::vector<Size>(7, Size{9, 7}));
    for (auto& row : sizes) row.back().width = 5;
    for (auto& tile : sizes.back()) tile.height = 4;
    sizes.back().back() = {5, 4};
    return sizes;
}

// Checks every pixel of the page: each tile where the tiles before it in its
// row and the rows above put it, and nothing (transparent) where no tile is.
void expectTilesPlaced(const Pixels& page, const Sizes& sizes) {
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(page.width * page.height), 0);
    int top = 0;
    const int columns = static_cast<int>(sizes.front().size());
    for (std::size_t row = 0; row < sizes.size(); ++row) {
        int left = 0;
        int rowHeight = 0;
        for (std::size_t column = 0; column < sizes[row].size(); ++column) {
            const Size tile = sizes[row][column];
            for (int y = 0; y < tile.height; ++y) {
                for (int x = 0; x < tile.width; ++x) {
                    expected[static_cast<std::size_t>((top + y) * page.width + left + x)] =
                        patternPixel(static_cast<int>(row) * columns + static_cast<int>(column), x, y);
                }
            }
            left += tile.width;
            rowHeight = std::max(rowHeight, tile.height);
        }
        top += rowHeight;
    }
    int wrong = 0;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const std::uint32_t want = expected[static_cast<std::size_t>(y * page.width + x)];
            if (page.at(x, y) != want && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << page.at(x, y) << " instead of "
                              << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(AssemblePage, PlacesEveryTileByTheRealSizesBeforeIt) {
    ScratchFolder folder;
    const Sizes sizes = edgeTilesSmaller();
    const TileGrid grid = writeTiles(folder.path(), sizes);
    const auto out = folder.file("3.png");
    // A ".tmp" left behind by a run that died, longer than the page: written anew.
    writeBytes(folder.file("3.png.tmp"), std::string(200000, 'x'));

    ASSERT_EQ(assemblePage(grid, out), std::nullopt);

    const Pixels page = readPng(out);
    EXPECT_EQ(page.width, 6 * 9 + 5);
    EXPECT_EQ(page.height, 5 * 7 + 4);
    expectTilesPlaced(page, sizes);
    const std::string bytes = readBytes(out);
    EXPECT_TRUE(bytes.ends_with(std::string("IEND\xae\x42\x60\x82", 8))) << "something after the PNG's end";
    EXPECT_FALSE(std::filesystem::exists(folder.file("3.png.tmp")));
}

TEST(AssemblePage, TransparentPixelsOfATileStayTransparent) {
    // A page of opaque tiles is written without alpha; one tile with holes
    // must keep it, or the holes would turn black.
    ScratchFolder folder;
    const Sizes sizes = edgeTilesSmaller();
    const TileGrid grid = writeTiles(folder.path(), sizes);
    writeHoledPng(folder.file("2-3.png"), sizes[2][3], 2 * 7 + 3);

    ASSERT_EQ(assemblePage(grid, folder.file("1.png")), std::nullopt);

    const Pixels page = readPng(folder.file("1.png"));
    int wrong = 0;
    for (int y = 0; y < sizes[2][3].height; ++y) {
        for (int x = 0; x < sizes[2][3].width; ++x) {
            if (page.at(3 * 9 + x, 2 * 7 + y) != holedPixel(2 * 7 + 3, x, y)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(page.at(0, 0), patternPixel(0, 0, 0));
}

struct Layout {
    const char* name;
    Sizes sizes;
    Size page;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// Grids whose first tile is not the largest, whose rows differ in width, or
// whose rows hold tiles of different heights.
class AssembleIrregular : public testing::TestWithParam<Layout> {};

TEST_P(AssembleIrregular, LeavesNoTileOutAndNoGapFilled) {
    ScratchFolder folder;
    const Layout& layout = GetParam();
    const TileGrid grid = writeTiles(folder.path(), layout.sizes);
    const auto out = folder.file("1.png");

    ASSERT_EQ(assemblePage(grid, out), std::nullopt);

    const Pixels page = readPng(out);
    EXPECT_EQ(page.width, layout.page.width);
    EXPECT_EQ(page.height, layout.page.height);
    expectTilesPlaced(page, layout.sizes);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AssembleIrregular,
    testing::Values(Layout{"FirstTileSmallest", {{{3, 2}, {9, 7}, {9, 7}}, {{9, 7}, {9, 7}, {9, 7}}}, {27, 14}},
                    Layout{"LastRowWidest", {{{4, 5}, {4, 5}}, {{4, 5}, {40, 30}}}, {44, 35}},
                    Layout{"RowsOfUnevenWidth", {{{8, 3}, {8, 3}}, {{2, 3}, {2, 3}}, {{8, 3}, {9, 3}}}, {17, 9}},
                    Layout{"TallTileInARow", {{{5, 4}, {5, 9}, {5, 4}}, {{5, 4}, {5, 4}, {5, 4}}}, {15, 13}}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Checks every pixel of the page against the tiles as cairo reads them: each
// tile where the tiles before it put it, transparent where no tile is.
void expectPageShowsTiles(const Pixels& page, const TileGrid& grid) {
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(page.width * page.height), 0);
    int top = 0;
    for (int row = 0; row < grid.rows; ++row) {
        int left = 0;
        int rowHeight = 0;
        for (int column = 0; column < grid.columns; ++column) {
            const Pixels tile = readPng(grid.tiles[static_cast<std::size_t>(row * grid.columns + column)]);
            for (int y = 0; y < tile.height; ++y) {
                for (int x = 0; x < tile.width; ++x) {
                    expected[static_cast<std::size_t>((top + y) * page.width + left + x)] = tile.at(x, y);
                }
            }
            left += tile.width;
            rowHeight = std::max(rowHeight, tile.height);
        }
        top += rowHeight;
    }
    ASSERT_EQ(page.height, top);
    EXPECT_TRUE(page.argb == expected) << "the page differs from its tiles";
}

struct ColourCase {
    const char* name;
    Sizes sizes;
    TileWriter write;
    int colourType;  // as the PNG header says it
    int bitDepth;
};

void PrintTo(const ColourCase& colourCase, std::ostream* out) { *out << colourCase.name; }

TileWriter fewColours(int colours) {
    return [colours](const std::filesystem::path& file, Size size, int seed) {
        writeFewColoursPng(file, size, seed, colours);
    };
}

// The page takes the smallest lossless form its colours allow; the pixels
// stay those of the tiles whichever it is.
class AssembleColours : public testing::TestWithParam<ColourCase> {};

TEST_P(AssembleColours, TakesTheSmallestFormAndKeepsEveryPixel) {
    ScratchFolder folder;
    const ColourCase& colourCase = GetParam();
    const TileGrid grid = writeTiles(folder.path(), colourCase.sizes, colourCase.write);
    const auto out = folder.file("1.png");

    ASSERT_EQ(assemblePage(grid, out), std::nullopt);

    PngChunks chunks;
    ASSERT_EQ(readPngChunks(out, chunks), std::nullopt);
    EXPECT_EQ(chunks.colourType, colourCase.colourType);
    EXPECT_EQ(chunks.bitDepth, colourCase.bitDepth);
    expectPageShowsTiles(readPng(out), grid);
    EXPECT_FALSE(std::filesystem::exists(folder.file("1.png.tmp")));
}

const Sizes unevenRows = {{{8, 3}, {8, 3}}, {{2, 3}, {2, 3}}, {{8, 3}, {9, 3}}};
// As large as it takes to hold more than 256 colours of the pattern.
const Sizes largerUnevenRows = {{{40, 20}, {40, 20}}, {{10, 20}, {10, 20}}, {{40, 20}, {45, 20}}};

INSTANTIATE_TEST_SUITE_P(
    Forms, AssembleColours,
    testing::Values(
        ColourCase{"TwoColours", edgeTilesSmaller(), fewColours(2), 3, 1},
        ColourCase{"SevenColoursLikeTheSampleSite", edgeTilesSmaller(), fewColours(7), 3, 4},
        ColourCase{"TwoHundredColours", edgeTilesSmaller(), fewColours(200), 3, 8},
        ColourCase{"ThousandsOfColours", edgeTilesSmaller(), writePatternPng, 2, 8},
        // The gaps between rows of uneven width are transparent: a palette entry of its own.
        ColourCase{"FewColoursAndGaps", unevenRows, fewColours(3), 3, 2},
        ColourCase{"ManyColoursAndGaps", largerUnevenRows, writePatternPng, 6, 8},
        // The first row of tiles shows fewer colours than the page has.
        ColourCase{"MoreColoursBelow", edgeTilesSmaller(),
                   [](const std::filesystem::path& file, Size size, int seed) {
                       writeFewColoursPng(file, size, seed, seed < 7 ? 3 : 11);
                   },
                   3, 4},
        ColourCase{"ManyColoursBelowFew", edgeTilesSmaller(),
                   [](const std::filesystem::path& file, Size size, int seed) {
                       if (seed < 7) {
                           writeFewColoursPng(file, size, seed, 3);
                       } else {
                           writePatternPng(file, size, seed);
                       }
                   },
                   2, 8},
        ColourCase{"InterlacedTiles", edgeTilesSmaller(), writeInterlacedPng, 2, 8}),
    [](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(AssemblePage, MissingOrBrokenTileFailsWithItsNameAndWritesNothing) {
    struct Case {
        const char* what;
        Cause cause;
        void (*spoil)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"missing", Cause::diskError, [](const std::filesystem::path& tile) { std::filesystem::remove(tile); }},
        {"not a PNG", Cause::badContent,
         [](const std::filesystem::path& tile) { writeBytes(tile, "<html>404</html>"); }},
        {"cut short", Cause::badContent,
         [](const std::filesystem::path& tile) {
             const std::string bytes = readBytes(tile);
             writeBytes(tile, bytes.substr(0, bytes.size() / 2));
         }},
        // The last bytes of the image data are zlib's checksum. Nothing else
        // catches a change there: libspng ends the image without reading the
        // last chunk's CRC, so the checksum must not be skipped for speed.
        {"its image data's checksum changed", Cause::badContent,
         [](const std::filesystem::path& tile) {
             std::string bytes = readBytes(tile);
             const std::size_t lastDataByte = bytes.rfind("IEND") - 9;
             bytes[lastDataByte] = static_cast<char>(bytes[lastDataByte] ^ 0x10);
             writeBytes(tile, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const TileGrid grid = writeTiles(folder.path(), edgeTilesSmaller());
        c.spoil(folder.file("3-4.png"));
        const auto out = folder.file("2.png");

        const auto failure = assemblePage(grid, out);

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, c.cause);
        EXPECT_NE(failure->detail.find("3-4.png"), std::string::npos) << failure->detail;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(folder.file("2.png.tmp")));
    }
}

// The peak of this process's resident memory so far, in KB.
long peakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(AssemblePage, APageOverThePixelBudgetIsRefusedByItsTilesHeaders) {
    // 42 tiles of one colour, a few KB each, that make a page of 30002 x
    // 30000 pixels: what a hostile site may serve.
    ScratchFolder folder;
    const TileGrid one = writeTiles(folder.path(), {{{4286, 5000}}},
                                    [](const std::filesystem::path& file, Size size, int) {
                                        writeFewColoursPng(file, size, 0, 1);
                                    });
    TileGrid grid;
    for (int i = 0; i < grid.rows * grid.columns; ++i) grid.tiles.push_back(one.tiles[0]);
    const long before = peakKb();
    const auto page = folder.file("page.png");
    const std::optional<Failure> failure = assemblePage(grid, page);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, Cause::tooLarge);
    EXPECT_NE(failure->detail.find("30002 x 30000"), std::string::npos) << failure->detail;
    EXPECT_FALSE(std::filesystem::exists(page));
    // Stitched, its two bands of tiles alone took 900 MB.
    EXPECT_LT(peakKb() - before, 100 * 1024);
}

// What libspng, not our own chunk walker, reads of the page's pHYs.
std::optional<spng_phys> statedResolution(const std::filesystem::path& png) {
    struct ContextFree {
        void operator()(spng_ctx* context) const { spng_ctx_free(context); }
    };
    const std::string bytes = readBytes(png);
    const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
    spng_set_png_buffer(context.get(), bytes.data(), bytes.size());
    spng_phys phys{};
    if (spng_get_phys(context.get(), &phys) != 0) return std::nullopt;
    return phys;
}

TEST(AssemblePage, ThePageImageStatesTheResolutionItIsPrintedAt) {
    struct Case {
        int given;                   // TileGrid::dotsPerInch
        std::uint32_t perMetre;      // in its pHYs
        int readBack;                // by the PDF writer
    };
    // The default, a site's own, and one no page could have, taken as unstated.
    for (const Case& c : {Case{defaultPageDpi, 7874, 200}, Case{300, 11811, 300}, Case{96, 3780, 96},
                          Case{0, 7874, 200}, Case{100'000, 7874, 200}}) {
        SCOPED_TRACE(c.given);
        ScratchFolder folder;
        TileGrid grid = writeTiles(folder.path(), edgeTilesSmaller());
        grid.dotsPerInch = c.given;
        const auto page = folder.file("1.png");
        ASSERT_EQ(assemblePage(grid, page), std::nullopt);
        const auto phys = statedResolution(page);
        ASSERT_TRUE(phys.has_value());
        EXPECT_EQ(phys->unit_specifier, 1) << "pixels a metre";
        EXPECT_EQ(phys->ppu_x, c.perMetre);
        EXPECT_EQ(phys->ppu_y, c.perMetre);
        PngChunks chunks;
        ASSERT_EQ(readPngChunks(page, chunks), std::nullopt);
        EXPECT_EQ(chunks.dpiAcross, c.readBack);
        EXPECT_EQ(chunks.dpiDown, c.readBack);
    }
}

TEST(AssemblePage, GridWithTheWrongNumberOfTilesFails) {
    ScratchFolder folder;
    TileGrid grid = writeTiles(folder.path(), edgeTilesSmaller());
    grid.tiles.pop_back();
    const auto failure = assemblePage(grid, folder.file("1.png"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->cause, Cause::badContent);
    EXPECT_FALSE(std::filesystem::exists(folder.file("1.png")));
}

TEST(AssemblePage, TmpFileHeldByAnotherWriterIsLeftAlone) {
    ScratchFolder folder;
    const TileGrid grid = writeTiles(folder.path(), edgeTilesSmaller());
    const auto tmp = folder.file("1.png.tmp");
    writeBytes(tmp, "another writer's bytes");
    const int fd = ::open(tmp.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    const auto failure = assemblePage(grid, folder.file("1.png"));
    ::close(fd);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->cause, Cause::fileBusy);
    EXPECT_EQ(readBytes(tmp), "another writer's bytes");
    EXPECT_FALSE(std::filesystem::exists(folder.file("1.png")));
}

}  // namespace
}  // namespace pagiro::test
