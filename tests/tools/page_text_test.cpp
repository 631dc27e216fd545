// The sample pages' text: the ground truth itself, and the tiles the site
// serves stitched back into a page and held against it.

#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pages/cairo_handles.h"
#include "tools/sample-site/cjk_fonts.h"
#include "tools/sample-site/edition.h"
#include "tools/sample-site/page_text.h"
#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/site_options.h"
#include "tools/sample-site/text_layout.h"
#include "tools/sample-site/tile_painter.h"

namespace pagiro::site {
namespace {

// True when inner lies wholly within outer; sharing an edge with it, or being equal to it, still
// counts as inside.
bool contains(const Box& outer, const Box& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

// Labels a block in failure messages by its kind's name and its top-left corner.
std::string describe(const TextBlock& block) {
    return std::string(kindName(block.kind)) + " at " + std::to_string(block.box.x) + "," + std::to_string(block.box.y);
}

// One code point a string, spaces and line ends left out.
std::vector<std::string> codePoints(const std::string& text) {
    std::vector<std::string> result;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The byte count comes from the UTF-8 lead byte alone: below 0x80 one byte, below 0xE0
        // two, below 0xF0 three, otherwise four; 要 starts with 0xE8 and so takes three.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (!std::isspace(lead)) result.push_back(text.substr(at, length));
        at += length;
    }
    return result;
}

// An exact family name must resolve to a face, and an unknown one must give no face plus a problem
// that names it, never some other font.
TEST(SamplePageTextTest, FontsAreFoundByExactFamilyAndNeverSubstituted) {
    EXPECT_EQ(cjkFonts().problem(), "");
    EXPECT_NE(matchFont("Noto Sans CJK SC", true).face, nullptr);
    const FontMatch missing = matchFont("Pagiro No Such Family", false);
    EXPECT_EQ(missing.face, nullptr);
    EXPECT_NE(missing.problem.find("Pagiro No Such Family"), std::string::npos) << missing.problem;
}

// From the smallest tiles the site makes to the default: the same page always
// reads the same, and nothing leaves the page or lies on another block.
TEST(SamplePageTextTest, LayoutIsFixedByThePageAndStaysOnIt) {
    for (const int tileKb : {1, 4, 8, 40}) {
        SCOPED_TRACE("tile KB " + std::to_string(tileKb));
        const TileSize size = pageSize(tileKb);
        const Box page{0, 0, size.width, size.height};
        const PageKey key{"B", 3, "20261212"};
        const PageText text = pageText(key, size);
        // The same key at the same size must lay out identically, so the layout depends on nothing
        // but its inputs.
        EXPECT_EQ(text, pageText(key, size));
        ASSERT_FALSE(text.blocks.empty());
        EXPECT_EQ(text.blocks.front().kind, BlockKind::headline);
        // Each block must sit on the page, hold text, contain its lines, and keep clear of every
        // other block and of the picture.
        for (const TextBlock& block : text.blocks) {
            EXPECT_TRUE(contains(page, block.box)) << describe(block);
            EXPECT_FALSE(block.text.empty()) << describe(block);
            for (const TextLine& line : block.lines) {
                EXPECT_TRUE(contains(block.box, line.box)) << describe(block);
                EXPECT_FALSE(line.text.starts_with("，") || line.text.starts_with("。")) << describe(block) << ": " << line.text;
            }
            for (const TextBlock& other : text.blocks) {
                // Skipped by address rather than by value, so two equal but distinct blocks are
                // still checked against each other.
                if (&other != &block) {
                    EXPECT_FALSE(block.box.overlaps(other.box)) << describe(block) << ", " << describe(other);
                }
            }
            EXPECT_FALSE(block.box.overlaps(text.picture)) << describe(block);
        }
    }
    // The sizes the program's tests download: every kind of block is there.
    for (const int tileKb : {8, 40}) {
        std::set<BlockKind> kinds;
        // Page A1 at 8 and 40 KB must show five distinct block kinds; the smaller sizes are not
        // held to this.
        for (const TextBlock& block : pageText({"A", 1, "20261212"}, pageSize(tileKb)).blocks) kinds.insert(block.kind);
        EXPECT_EQ(kinds.size(), 5U) << "tile KB " << tileKb;
    }
}

// Compared by their body alone: the small print names the page anyway.
TEST(SamplePageTextTest, EveryPageOfTheEditionReadsDifferently) {
    const SiteOptions defaults;
    const Edition edition(defaults.sections, defaults.pages);
    const TileSize size = pageSize(defaults.tileKb);
    std::map<std::string, std::string> pageByBody;
    for (std::size_t slot = 0; slot < edition.pageCount(); ++slot) {
        const PageRef& ref = edition.pageAt(slot);
        const SiteSection& section = edition.sections()[ref.section];
        std::string body;
        for (const TextBlock& block : pageText({section.code, ref.page, edition.date()}, size).blocks) {
            // Only body text is joined, so pages that differ only in headline or small print still
            // collide.
            if (block.kind == BlockKind::body) body += block.text;
        }
        const std::string name = pageCode(section, ref.page);
        // emplace keeps an existing key, so a repeated body leaves added false and at pointing to
        // the page that first read that way.
        const auto [at, added] = pageByBody.emplace(body, name);
        EXPECT_TRUE(added) << name << " reads as " << at->second;
    }
    EXPECT_EQ(pageByBody.size(), 40U);
}

// ---- a page as the site serves it ----

struct PngSource {
    // Holds a reference to the caller's bytes, which must outlive every read; at counts the bytes
    // consumed so far.
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
};

// Cairo's read callback: it copies exactly length bytes, or reports a read error when fewer
// remain, so a truncated PNG leaves the decoded surface in an error state.
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* source = static_cast<PngSource*>(closure);
    if (source->bytes.size() - source->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, source->bytes.data() + source->at, length);
    source->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// A page's pixels as 0xRRGGBB, row by row.
struct PageImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Row-major: on a page 1000 wide, pixel 3,2 is element 2003.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool ink(int x, int y) const { return at(x, y) == inkColour; }
    // Anything drawn over the paper: ink or the accent. The paper's noise
    // differs from tile to tile; this must not.
    std::uint32_t mark(int x, int y) const {
        const std::uint32_t pixel = at(x, y);
        const std::uint32_t red = pixel >> 16;
        // Paper has equal red and green between 232 and 244, with blue 14 lower: 0xEEEEE0 has 238,
        // 238, 224 and maps to 0, so all paper shades compare equal.
        const bool paper = red >= 232 && red <= 244 && (pixel >> 8 & 0xFF) == red && (pixel & 0xFF) == red - 14;
        return paper ? 0 : pixel;
    }
    // Ink pixels over all pixels, from 0 to 1; the box must lie on the image and have a non-zero
    // area, so callers test for empty boxes first.
    double inkShare(const Box& box) const {
        int count = 0;
        for (int y = box.y; y < box.bottom(); ++y)
            for (int x = box.x; x < box.right(); ++x) count += ink(x, y);
        return static_cast<double>(count) / (box.width * box.height);
    }
};

PageImage imageOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    PageImage image{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), {}};
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t pixel;
            // Rows advance by the stride, which may exceed width times four; an RGB24 pixel is a
            // native-endian 32-bit word with an unused top byte, which is masked off below.
            std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, sizeof pixel);
            image.pixels.push_back(pixel & 0xFFFFFF);
        }
    }
    return image;
}

CairoSurface decode(const std::vector<std::uint8_t>& png) {
    // The source lives only for this call, which is enough because cairo reads the stream before
    // returning; a bad PNG gives an error-state surface that callers check with
    // cairo_surface_status.
    PngSource source{png};
    return CairoSurface(cairo_image_surface_create_from_png_stream(readPng, &source));
}

// Fetches the first page of the first section tile by tile from one site, paints each tile at its
// tileBox position onto one RGB24 surface, and keeps that page's layout for every test to compare
// the pixels against.
class SamplePageImageTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SiteOptions options;
        options.logRequests = false;
        const SampleSite site(options);
        ASSERT_TRUE(site.running()) << site.failure();
        const SiteSection& section = site.sections().front();
        key_ = {section.code, section.firstPage, site.edition().date()};
        const TileSize size = pageSize(options.tileKb);
        stitched_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
        const CairoContext context(cairo_create(stitched_.get()));
        for (int tile = 1; tile <= tilesPerPage; ++tile) {
            const CairoSurface piece = decode(site.tileBytes(pageCode(section, section.firstPage), tile));
            ASSERT_EQ(cairo_surface_status(piece.get()), CAIRO_STATUS_SUCCESS) << "tile " << tile;
            const Box where = tileBox(tile, options.tileKb);
            cairo_set_source_surface(context.get(), piece.get(), where.x, where.y);
            cairo_paint(context.get());
        }
        text_ = pageText(key_, size);
    }
    static void TearDownTestSuite() { stitched_.reset(); }

    static inline PageKey key_;
    static inline CairoSurface stitched_;
    static inline PageText text_;
};

TEST_F(SamplePageImageTest, InkLiesOnTheLinesAndNotBetweenThem) {
    const PageImage page = imageOf(stitched_.get());
    for (const TextBlock& block : text_.blocks) {
        for (std::size_t i = 0; i < block.lines.size(); ++i) {
            const Box& line = block.lines[i].box;
            // A line that is laid out but left unpainted, or painted elsewhere, falls below the 8%
            // ink share.
            EXPECT_GT(page.inkShare(line), 0.08) << describe(block) << ", line " << i << ": " << block.lines[i].text;
            // Vertical blocks and each block's last line have no gap below them to test.
            if (block.kind == BlockKind::vertical || i + 1 == block.lines.size()) continue;
            // The gap between two lines, a few pixels clear of both.
            const int top = line.bottom() + 3;
            const Box gap{line.x, top, line.width, block.lines[i + 1].box.y - 3 - top};
            if (!gap.empty()) {
                EXPECT_EQ(page.inkShare(gap), 0.0) << describe(block) << ", under line " << i;
            }
        }
    }
    // The margins stay bare.
    EXPECT_EQ(page.inkShare({0, 0, page.width, 6}), 0.0);
    // With the top strip above, a 6-pixel strip along every edge must hold no ink.
    EXPECT_EQ(page.inkShare({0, page.height - 6, page.width, 6}), 0.0);
    EXPECT_EQ(page.inkShare({0, 0, 6, page.height}), 0.0);
    EXPECT_EQ(page.inkShare({page.width - 6, 0, 6, page.height}), 0.0);
}

// Lines run across the tiles' edges both ways, and the page stitched from the
// tiles shows exactly what the page drawn whole shows over its paper.
TEST_F(SamplePageImageTest, TextCrossesTileEdgesWithoutASeam) {
    const int tileKb = SiteOptions{}.tileKb;
    // Tile 2's left edge is the first column boundary, and the first tile of the second row marks
    // the first row boundary; a line crosses one when it starts before it and ends after it.
    const Box second = tileBox(2, tileKb);
    const Box below = tileBox(1 + tileColumns, tileKb);
    bool acrossColumns = false;
    bool acrossRows = false;
    for (const TextBlock& block : text_.blocks) {
        for (const TextLine& line : block.lines) {
            acrossColumns |= line.box.x < second.x && line.box.right() > second.x;
            acrossRows |= line.box.y < below.y && line.box.bottom() > below.y;
        }
    }
    EXPECT_TRUE(acrossColumns && acrossRows);

    const PageImage stitched = imageOf(stitched_.get());
    // Draws the same page in one piece, with a tile rectangle that covers all of it.
    const std::vector<std::uint8_t> whole =
        paintTile({key_.sectionCode, key_.page, 1, 0, key_.date}, layOutPage(key_, pageSize(tileKb)),
                  {0, 0, stitched.width, stitched.height});
    const CairoSurface wholeSurface = decode(whole);
    ASSERT_EQ(cairo_surface_status(wholeSurface.get()), CAIRO_STATUS_SUCCESS);
    const PageImage drawnWhole = imageOf(wholeSurface.get());
    int differences = 0;
    for (int y = 0; y < stitched.height; ++y) {
        for (int x = 0; x < stitched.width; ++x) {
            // Compared through mark, so paper noise is ignored; only the first five differences
            // are reported, but all of them are counted.
            if (stitched.mark(x, y) != drawnWhole.mark(x, y) && ++differences <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << " differs from the page drawn whole";
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

bool chineseRecogniserPresent() {
    // grep -qx sets the exit status: zero only when chi_sim is a whole line of the list.
    return std::system("tesseract --list-langs 2>/dev/null | grep -qx chi_sim") == 0;
}

// What a recogniser reads on the stitched page covers the body text.
TEST_F(SamplePageImageTest, ARecogniserReadsTheBodyText) {
    if (!chineseRecogniserPresent()) GTEST_SKIP() << "tesseract with chi_sim is not installed";
    // The process id keeps test runs that share a temporary directory from writing the same file.
    const std::filesystem::path png =
        std::filesystem::path(testing::TempDir()) / ("sample-page-" + std::to_string(getpid()) + ".png");
    ASSERT_EQ(cairo_surface_write_to_png(stitched_.get(), png.c_str()), CAIRO_STATUS_SUCCESS);
    std::string read;
    {
        // One thread: OpenMP's default of one per core crowds a shared CI machine
        // and takes several times as long.
        const std::string command = "OMP_THREAD_LIMIT=1 tesseract - - -l chi_sim < '" + png.string() + "' 2>/dev/null";
        // pclose as the deleter closes the pipe and waits for tesseract on every way out of this
        // block; the two dashes read the image from stdin and write the text to stdout.
        const std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
        ASSERT_NE(output, nullptr);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, output.get())) > 0;) read.append(buffer, n);
    }
    std::filesystem::remove(png);

    std::map<std::string, int> found;
    // A multiset of recognised characters: each one read matches only one expected character, so a
    // character read twice but found three times in the body counts two.
    for (const std::string& c : codePoints(read)) ++found[c];
    int total = 0;
    int recalled = 0;
    for (const TextBlock& block : text_.blocks) {
        if (block.kind != BlockKind::body) continue;
        for (const std::string& c : codePoints(block.text)) {
            ++total;
            if (found[c] > 0) {
                --found[c];
                ++recalled;
            }
        }
    }
    // Over 500 body characters keep the ratio meaningful; 90% is taken by integer division, so 600
    // characters need 540.
    ASSERT_GT(total, 500);
    EXPECT_GE(recalled, total * 9 / 10) << recalled << " of " << total << " characters read:\n" << read;
    RecordProperty("recalled", std::to_string(recalled) + " of " + std::to_string(total));
}

}  // namespace
}  // namespace pagiro::site
