/*
 * Checks writePdf on page PNGs: one page per image in the order given, each sized from its pixels
 * and stated resolution at 72 points an inch, every pixel recoverable by pdfimages, PNG data
 * copied byte for byte where a PDF can take it and re-encoded with a soft mask otherwise. Failures
 * must name the bad image and leave neither the PDF nor its .tmp file behind. Page images come
 * from the fixture's writers or from assemblePage stitching tiles, and results are read back
 * through poppler's pdfinfo and pdfimages or through qpdf, with tests skipped when a tool is
 * absent. A last test shows assemblePage and writePdf both refuse to replace an existing file.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "pages/decoded_png.h"
#include "pages/page_image.h"
#include "pages/png_chunks.h"

namespace pagiro::test {
namespace {

// Sizes that differ in each dimension, so a swapped or reordered page shows up as a wrong size.
const std::vector<Size> pageSizes = {{59, 39}, {20, 31}, {41, 17}};

std::vector<std::filesystem::path> writePages(const ScratchFolder& folder) {
    std::vector<std::filesystem::path> pages;
    // Given out of name order, to see the order given kept.
    for (const int number : {2, 1, 3}) {
        pages.push_back(folder.file(std::to_string(number) + ".png"));
        // Size and seed follow the position in the list, not the name: 2.png is 59 by 39 with seed
        // 1, 1.png is 20 by 31 with seed 2.
        writePatternPng(pages.back(), pageSizes[pages.size() - 1], static_cast<int>(pages.size()));
    }
    return pages;
}

TEST(WritePdf, OnePagePerImageInTheOrderGivenAtItsPrintedSize) {
    if (!haveProgram("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    ScratchFolder folder;
    auto pages = writePages(folder);
    // Images that state no resolution are at the default; pages stitched at
    // a site's own resolution at theirs.
    std::vector<int> dpi(pages.size(), 200);
    std::vector<Size> pixels = pageSizes;
    // Each stitched page is 50 by 30 pixels, so at 300 dpi it should be 12 by 7.2 points and at 96
    // dpi 37.5 by 22.5.
    for (const int stated : {300, 96}) {
        const auto tiles = folder.path() / ("tiles" + std::to_string(stated));
        std::filesystem::create_directory(tiles);
        TileGrid grid = writeTiles(tiles, {{{50, 30}}});
        grid.dotsPerInch = stated;
        pages.push_back(folder.file(std::to_string(stated) + ".png"));
        ASSERT_EQ(assemblePage(grid, pages.back()), std::nullopt);
        dpi.push_back(stated);
        pixels.push_back({50, 30});
    }
    const auto pdf = folder.file("A1.pdf");

    ASSERT_EQ(writePdf(pages, pdf), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder.file("A1.pdf.tmp")));

    std::string info;
    // The range 1 to 9 covers more than the five pages, so pdfinfo prints a size line for every
    // page.
    ASSERT_TRUE(runCommand("pdfinfo -f 1 -l 9 '" + pdf.string() + "'", info)) << info;
    // "Pages:          5" and "Page    1 size: 21.24 x 14.04 pts".
    int pageCount = 0;
    std::map<int, std::pair<double, double>> sizes;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        int page = 0;
        double width = 0;
        double height = 0;
        // Lines that match neither pattern are skipped; a parse of Pages leaves page, width and
        // height unused.
        if (std::sscanf(line.c_str(), "Pages: %d", &pageCount) == 1) continue;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &page, &width, &height) == 3) {
            sizes[page] = {width, height};
        }
    }
    EXPECT_EQ(pageCount, 5) << info;
    ASSERT_EQ(sizes.size(), pixels.size()) << info;
    // 72 points an inch.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto [width, height] = sizes[static_cast<int>(i + 1)];
        // Page 1 is 59 by 39 pixels at 200 dpi: 59 × 72 / 200 = 21.24 and 39 × 72 / 200 = 14.04
        // points.
        EXPECT_NEAR(width, pixels[i].width * 72.0 / dpi[i], 0.01) << "page " << i + 1;
        EXPECT_NEAR(height, pixels[i].height * 72.0 / dpi[i], 0.01) << "page " << i + 1;
    }
}

// A grey page of size whose pHYs says what phys holds, as another writer may.
void writeStatingPng(const std::filesystem::path& file, Size size, spng_phys phys) {
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(size.width);
    header.height = static_cast<std::uint32_t>(size.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    // One byte per pixel, mid grey, matching the 8-bit greyscale header.
    const std::vector<std::uint8_t> grey(std::size_t(size.width) * std::size_t(size.height), 0x80);
    // Passing phys makes the writer add a pHYs chunk carrying those values as they stand.
    writeSpngPng(file, header, grey, &phys);
}

TEST(WritePdf, EachPageAtTheResolutionItsImageStatesOrTheDefaultWhenNoPageCouldHaveIt) {
    struct Case {
        spng_phys phys;
        double dpi;  // the page's
    };
    const Size size{72, 36};
    // In pHYs, unit 1 is pixels per metre: 11811 × 0.0254 is about 300 dpi and 3780 about 96; unit
    // 0 gives only an aspect ratio. For the default cases the 72-pixel width must come out at 72 ×
    // 72 / 200 = 25.92 points.
    for (const Case& c : {Case{{11811, 11811, 1}, 300}, Case{{3780, 3780, 1}, 96},
                          Case{{3780, 3780, 0}, 200},                      // only the pixels' aspect
                          Case{{1, 1, 1}, 200},                            // a page kilometres wide
                          Case{{2'000'000'000, 2'000'000'000, 1}, 200}}) {  // a microscope's
        SCOPED_TRACE(c.phys.ppu_x);
        ScratchFolder folder;
        const auto image = folder.file("page.png");
        writeStatingPng(image, size, c.phys);
        const auto pdf = folder.file("page.pdf");
        ASSERT_EQ(writePdf({image}, pdf), std::nullopt);
        QPDF read;
        read.processFile(pdf.c_str());
        // MediaBox items 2 and 3 are the upper-right x and y, compared against the expected width
        // and height in points.
        QPDFObjectHandle box = QPDFPageDocumentHelper(read).getAllPages().front().getObjectHandle().getKey(
            "/MediaBox");
        EXPECT_NEAR(box.getArrayItem(2).getNumericValue(), size.width * 72.0 / c.dpi, 0.01);
        EXPECT_NEAR(box.getArrayItem(3).getNumericValue(), size.height * 72.0 / c.dpi, 0.01);
    }
}

TEST(WritePdf, KeepsEveryPixel) {
    if (!haveProgram("pdfimages")) GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    ScratchFolder folder;
    const auto pages = writePages(folder);
    const auto pdf = folder.file("A1.pdf");
    ASSERT_EQ(writePdf(pages, pdf), std::nullopt);

    // The images as embedded, one per page, in page order.
    std::string list;
    ASSERT_TRUE(runCommand("pdfimages -list '" + pdf.string() + "'", list)) << list;
    // pdfimages lists no jpeg images, so no page was stored with lossy compression.
    EXPECT_EQ(list.find("jpeg"), std::string::npos) << list;
    std::string ignored;
    ASSERT_TRUE(runCommand("pdfimages -png '" + pdf.string() + "' '" + folder.file("embedded").string() + "'",
                           ignored));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // pdfimages numbers its output from 000 in page order, one image per page here.
        const Pixels embedded = readPng(folder.file("embedded-00" + std::to_string(i) + ".png"));
        const Pixels original = readPng(pages[i]);
        EXPECT_EQ(embedded.width, original.width);
        EXPECT_EQ(embedded.height, original.height);
        EXPECT_TRUE(embedded.argb == original.argb);
    }
    // Three pages give files 000 to 002; a fourth file would be an image beyond one per page.
    EXPECT_FALSE(std::filesystem::exists(folder.file("embedded-003.png"))) << "an image more than pages";
}

// One page image of each kind a section can hold. The colours of the first
// five a PDF takes as they are (the PNG's own data behind FlateDecode with
// predictor 15); those of the last two it cannot (interlaced rows, an alpha
// channel), so their pixels are written anew. Alpha of any kind becomes a
// soft mask.
struct PageKind {
    const char* name;
    // Whether the PNG's compressed data is expected in the PDF unchanged and the image stored as
    // indexed colour from the second page on.
    bool embeddedAsIs;
    // Whether the page yields a soft mask besides its image, so two pdfimages entries instead of
    // one.
    bool alpha;
};

// Order matters: the tests index this list by page number minus one, so it must match the order
// writeEveryKind pushes pages.
const std::vector<PageKind> pageKinds = {
    {"RGB", true, false},
    {"palette of 1 bit", true, false},
    {"palette of 4 bits", true, false},
    {"palette of 8 bits", true, false},
    {"palette with transparency", true, true},
    {"interlaced", false, false},
    {"RGBA", false, true},
};

std::vector<std::filesystem::path> writeEveryKind(const ScratchFolder& folder) {
    std::vector<std::filesystem::path> pages;
    const auto stitched = [&](const char* name, const std::vector<std::vector<Size>>& sizes, int colours) {
        const auto tiles = folder.file(std::string("tiles-") + name);
        std::filesystem::create_directory(tiles);
        // Each tile is written with the given number of colours, so the assembled page can hold a
        // palette.
        const TileGrid grid = writeTiles(tiles, sizes, [colours](const std::filesystem::path& file, Size size, int seed) {
            writeFewColoursPng(file, size, seed, colours);
        });
        pages.push_back(folder.file(std::string(name) + ".png"));
        ASSERT_EQ(assemblePage(grid, pages.back()), std::nullopt);
    };
    const std::vector<std::vector<Size>> even(2, std::vector<Size>(3, Size{16, 12}));
    pages.push_back(folder.file("rgb.png"));
    writePatternPng(pages.back(), {37, 23}, 1);
    // The colour counts match pageKinds: 2 colours fit one bit, 11 need four bits and 150 need
    // eight.
    stitched("bits1", even, 2);
    stitched("bits4", even, 11);
    stitched("bits8", even, 150);
    // Tiles of unequal widths; this is the fifth page, matched to the palette-with-transparency
    // kind in pageKinds.
    stitched("gaps", {{{8, 3}, {8, 3}}, {{2, 3}, {2, 3}}}, 3);
    pages.push_back(folder.file("interlaced.png"));
    writeInterlacedPng(pages.back(), {29, 19}, 2);
    pages.push_back(folder.file("rgba.png"));
    writeHoledPng(pages.back(), {21, 17}, 3);
    return pages;
}

TEST(WritePdf, EveryKindOfPageKeepsItsPixelsAndOnlyWhatCannotBeEmbeddedIsEncodedAgain) {
    if (!haveProgram("pdfimages")) GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    ScratchFolder folder;
    const auto pages = writeEveryKind(folder);
    ASSERT_EQ(pages.size(), pageKinds.size());
    const auto pdf = folder.file("A1.pdf");
    ASSERT_EQ(writePdf(pages, pdf), std::nullopt);

    std::string list;
    ASSERT_TRUE(runCommand("pdfimages -list '" + pdf.string() + "'", list)) << list;
    // "   1     0 image      37    23  rgb     3   8  image  no  ..." : page, number, type, ..., colour.
    std::vector<std::pair<int, std::string>> images;  // page and type, in the order pdfimages numbers them
    std::map<int, std::string> colourOfPage;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        int page = 0;
        int number = 0;
        char type[16] = {};
        int width = 0;
        int height = 0;
        char colour[16] = {};
        // Header and separator lines don't yield six fields and are skipped; the colour is kept
        // only for the image, not for its soft mask.
        if (std::sscanf(line.c_str(), "%d %d %15s %d %d %15s", &page, &number, type, &width, &height, colour) == 6) {
            images.emplace_back(page, type);
            if (std::string(type) == "image") colourOfPage[page] = colour;
        }
    }
    ASSERT_TRUE(runCommand("pdfimages -png '" + pdf.string() + "' '" + folder.file("out").string() + "'", list));

    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto [page, type] = images[i];
        // Pages were written in pageKinds order, so the page number gives the kind and the
        // original file.
        const PageKind& kind = pageKinds[static_cast<std::size_t>(page - 1)];
        SCOPED_TRACE(std::string(kind.name) + ", " + type);
        char name[32];
        // pdfimages names its output by its own running count, which is the index into images.
        std::snprintf(name, sizeof name, "out-%03zu.png", i);
        const DecodedPng extracted = decodePng(folder.file(name));
        const DecodedPng original = decodePng(pages[static_cast<std::size_t>(page - 1)]);
        ASSERT_FALSE(extracted.failure);
        ASSERT_FALSE(original.failure);
        ASSERT_EQ(extracted.width, original.width);
        ASSERT_EQ(extracted.height, original.height);
        // pdfimages writes an image as RGB and a soft mask as grey; an image
        // of 1 bit a sample it writes as its bits, black and white, without
        // the palette: then each of the two colours must become one of them.
        const bool bits = std::string(kind.name) == "palette of 1 bit";
        std::map<std::uint32_t, std::uint8_t> bitOfColour;
        int wrong = 0;
        for (std::size_t p = 0; p < original.rgba.size() / 4; ++p) {
            const std::uint8_t* const want = &original.rgba[p * 4];
            const std::uint8_t* const got = &extracted.rgba[p * 4];
            // An image must match the original's RGB and come out opaque; a soft mask's grey must
            // equal the original's alpha.
            bool same = std::equal(got, got + 3, want) && got[3] == 0xff;
            if (type == "smask") same = got[0] == want[3];
            if (bits) {
                const std::uint32_t colour = std::uint32_t{want[0]} << 16 | std::uint32_t{want[1]} << 8 | want[2];
                // The first output value seen for a colour is kept, and each later pixel of that
                // colour must give the same value.
                same = bitOfColour.emplace(colour, got[0]).first->second == got[0];
            }
            wrong += same ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0);
        if (bits) {
            ASSERT_EQ(bitOfColour.size(), 2u);
            // The two colours must map to different values, or the page would have lost its
            // contrast.
            EXPECT_NE(bitOfColour.begin()->second, std::next(bitOfColour.begin())->second);
        }
    }
    for (std::size_t page = 1; page <= pageKinds.size(); ++page) {
        const PageKind& kind = pageKinds[page - 1];
        SCOPED_TRACE(kind.name);
        const auto count = std::count_if(images.begin(), images.end(), [&](const auto& image) {
            return image.first == static_cast<int>(page);
        });
        EXPECT_EQ(count, kind.alpha ? 2 : 1) << "an image and, for alpha, its soft mask";
        const bool indexed = colourOfPage[static_cast<int>(page)] == "index";
        // Page 1 is RGB; pages 2 to 5 are palette pages embedded as they are, so only those are
        // indexed.
        EXPECT_EQ(indexed, kind.embeddedAsIs && page > 1) << colourOfPage[static_cast<int>(page)];
        if (kind.embeddedAsIs) {
            // The PNG's own compressed data, byte for byte: nothing decoded, nothing compressed again.
            PngChunks chunks;
            std::string data;
            ASSERT_EQ(readPngChunks(pages[page - 1], chunks), std::nullopt);
            ASSERT_EQ(readImageData(pages[page - 1], chunks, data), std::nullopt);
            // The PNG's image data, read from its chunks, must appear in the PDF's bytes exactly,
            // showing it was neither decoded nor recompressed.
            EXPECT_NE(readBytes(pdf).find(data), std::string::npos);
        }
    }
}

TEST(WritePdf, MissingOrBrokenPageImageFailsWithItsNameAndWritesNothing) {
    struct Case {
        const char* what;
        Cause cause;
        void (*spoil)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"missing", Cause::diskError, [](const std::filesystem::path& page) { std::filesystem::remove(page); }},
        {"not a PNG", Cause::badContent, [](const std::filesystem::path& page) { writeBytes(page, "<html>"); }},
        {"cut short", Cause::badContent,
         [](const std::filesystem::path& page) {
             const std::string bytes = readBytes(page);
             writeBytes(page, bytes.substr(0, bytes.size() / 2));
         }},
        // Only seen while the PDF is being written, when the data is read.
        {"image data damaged", Cause::badContent,
         [](const std::filesystem::path& page) {
             std::string bytes = readBytes(page);
             // Flips one bit inside the first IDAT chunk's data: four bytes past its type, plus
             // six, so the file's structure stays intact.
             bytes[bytes.find("IDAT") + 10] ^= 0x40;
             writeBytes(page, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        auto pages = writePages(folder);
        // pages[1] is 1.png because writePages gives the names in the order 2, 1, 3; that is why
        // the detail must name 1.png.
        c.spoil(pages[1]);
        const auto pdf = folder.file("A1.pdf");

        const auto failure = writePdf(pages, pdf);

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, c.cause);
        // The detail must name the bad image, so whoever handles the failure can find it.
        EXPECT_NE(failure->detail.find("1.png"), std::string::npos) << failure->detail;
        EXPECT_FALSE(std::filesystem::exists(pdf));
        EXPECT_FALSE(std::filesystem::exists(folder.file("A1.pdf.tmp")));
    }
}

TEST(PageWriters, NeverReplaceAFileThatIsThere) {
    ScratchFolder folder;
    // A 2 by 2 grid of 3 by 3 tiles, enough for assemblePage to produce a page.
    const TileGrid grid = writeTiles(folder.path(), {{{3, 3}, {3, 3}}});
    const auto pages = writePages(folder);
    const auto page = folder.file("9.png");
    const auto pdf = folder.file("A1.pdf");
    // Both targets already exist with known contents, which must survive the failed writes
    // untouched.
    writeBytes(page, "page from before");
    writeBytes(pdf, "pdf from before");

    const auto pageFailure = assemblePage(grid, page);
    const auto pdfFailure = writePdf(pages, pdf);

    ASSERT_TRUE(pageFailure.has_value());
    // Each writer refuses the rename over an existing file, and the checks that follow show its
    // .tmp file is removed as well.
    EXPECT_EQ(pageFailure->cause, Cause::renameRefused);
    ASSERT_TRUE(pdfFailure.has_value());
    EXPECT_EQ(pdfFailure->cause, Cause::renameRefused);
    EXPECT_EQ(readBytes(page), "page from before");
    EXPECT_EQ(readBytes(pdf), "pdf from before");
    EXPECT_FALSE(std::filesystem::exists(folder.file("9.png.tmp")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("A1.pdf.tmp")));
}

}  // namespace
}  // namespace pagiro::test
