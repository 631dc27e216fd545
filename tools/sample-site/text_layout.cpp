/*
 * Lays out one sample page: a Composer derives a flow through the articles and a seed from the
 * page's date, section and page, then sets the parts in a fixed order. The headline fixes where
 * the middle begins, the small print fixes where it ends, and the side strip (picture, caption,
 * vertical box) comes before the body, whose width stops at the side. Every glyph run lands in the
 * PageLayout with its box grown to its ink, and each block collects its lines' text. layOutPage
 * then sorts the blocks into reading order.
 */
#include "tools/sample-site/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <span>
#include <string_view>

#include "tools/sample-site/cjk_fonts.h"
#include "tools/sample-site/news_text.h"
#include "tools/sample-site/type_setter.h"

namespace pagiro::site {
namespace {

// Each Type gives a typeface, then a size and a line pitch in page pixels; the pitch exceeds the
// size, leaving room between lines.
constexpr Type headlineType{Typeface::headline, 52, 66};
constexpr Type bodyType{Typeface::body, 26, 40};
constexpr Type captionType{Typeface::plain, 20, 28};
constexpr Type smallType{Typeface::plain, 16, 24};
constexpr Type verticalType{Typeface::body, 30, 36};
// Distance between vertical columns, wider than the 30 px characters so the columns stand apart.
constexpr int verticalColumnPitch = 44;
constexpr int framePadding = 10;
constexpr int gutter = 32;
// With body type 26 and gutter 32, a column needs 14 * 26 + 32 = 396 px. An area 1200 wide gets
// (1200 + 32) / 396 = 3 columns of (1200 - 64) / 3 = 378 px.
constexpr int charactersPerColumn = 14;  // aimed at; the columns share the width left

// An empty first box yields the second unchanged, so folding line boxes into a default Box starts
// from the first real one.
Box unite(const Box& a, const Box& b) {
    if (a.empty()) return b;
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

// 64-bit FNV-1a; the starting hash can be passed in, so one hash continues another (the Composer's
// seed hashes the section code, then the date).
std::uint64_t hashOf(std::string_view text, std::uint64_t hash = 1469598103934665603ULL) {
    for (const char c : text) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
    return hash;
}

// "20261212" as 2026年12月12日; anything else as it is.
std::string printedDate(const std::string& date) {
    // Only exactly eight digits are rewritten; stoi drops leading zeros, so "20260305" prints as
    // 2026年3月5日.
    if (date.size() != 8 || !std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return date;
    }
    const auto number = [&](std::size_t at, std::size_t length) { return std::to_string(std::stoi(date.substr(at, length))); };
    return date.substr(0, 4) + "年" + number(4, 2) + "月" + number(6, 2) + "日";
}

// A negative limit keeps no lines, as zero does.
std::vector<SetLine> firstLines(std::vector<SetLine> lines, int most) {
    lines.resize(std::min<std::size_t>(lines.size(), static_cast<std::size_t>(std::max(0, most))));
    return lines;
}

// Where a page's body begins among the articles, and the step it takes from
// one article to the next (prime to their count, so it meets them all).
struct Flow {
    std::size_t first = 0;
    std::size_t step = 1;
};

// Pages are numbered across sections (A1 is 1, B1 is 17, ...) and each number
// picks a flow of its own until the flows run out: every page of an edition
// of up to seven sections of fifteen pages reads differently. The date turns
// the whole cycle, so another edition starts elsewhere.
Flow flowOf(const PageKey& key) {
    // steps holds every step from 1 up to count - 1 that shares no factor with count. With count 1
    // the bound becomes 2, so steps is {1}.
    const std::size_t count = newsArticles().size();
    std::vector<std::size_t> steps;
    for (std::size_t step = 1; step < std::max<std::size_t>(count, 2); ++step) {
        if (std::gcd(step, count) == 1) steps.push_back(step);
    }
    std::uint64_t section = 0;  // A is 1, Z 26, AA 27
    // c & 31 maps both 'A' and 'a' to 1, so the section code reads as base 26.
    for (const char c : key.sectionCode) section = section * 26 + static_cast<std::uint64_t>(c & 31);
    // Each of count starting articles pairs with each step; with 10 articles the steps are {1, 3,
    // 7, 9}, giving 40 flows.
    const std::uint64_t flows = count * steps.size();
    const std::uint64_t number = section * 16 + static_cast<std::uint64_t>(key.page) + hashOf(key.date) % flows;
    // number 23 with 10 articles starts at article 3 and takes steps[2 % 4] = 7.
    return {static_cast<std::size_t>(number % count), steps[(number / count) % steps.size()]};
}

// Ranks for the stable sort in layOutPage: headline first, the vertical box last.
int readingRank(BlockKind kind) {
    switch (kind) {
        case BlockKind::headline: return 0;
        case BlockKind::body: return 1;
        case BlockKind::caption: return 2;
        case BlockKind::small: return 3;
        case BlockKind::vertical: return 4;
    }
    return 5;
}

// Sets one page part by part, from the top and the foot towards the middle.
// Each part takes what room is left; a part without room is left out.
class Composer {
public:
    // key_ is held by reference, so the PageKey must outlive the Composer. The seed chains the
    // section code into the date hash, then adds the page.
    Composer(const PageKey& key, PageLayout& layout)
        : key_(key),
          seed_(hashOf(key.date, hashOf(key.sectionCode)) + static_cast<std::uint64_t>(key.page)),
          flow_(flowOf(key)),
          layout_(layout) {}

    void compose(TileSize size) {
        // One fiftieth of the shorter side, kept between 8 and 28: a 1716 x 1430 page gets 1430 /
        // 50 = 28.
        const int margin = std::clamp(std::min(size.width, size.height) / 50, 8, 28);
        const Box content{margin, margin, size.width - 2 * margin, size.height - 2 * margin};
        // A page too small for its margins keeps an empty layout.
        if (content.empty()) return;
        const int top = headline(content);
        const int foot = smallPrint(content, top);
        const Box middle{content.x, top, content.width, foot - top};
        // Stops when the headline and small print leave no middle.
        if (middle.empty()) return;
        // The side strip takes 26% of the middle at its right. The body gets what lies left of it,
        // less one gutter, with a rule centred in that gutter.
        const int sideWidth = static_cast<int>(std::lround(middle.width * 0.26));
        const Box side{middle.right() - sideWidth, middle.y, sideWidth, middle.height};
        const int verticalTop = pictureAndCaption(side);
        verticalBox({side.x, verticalTop, side.width, side.bottom() - verticalTop});
        layout_.rules.push_back({side.x - gutter / 2, middle.y, 1, middle.height - 14});
        bodyColumns({middle.x, middle.y, side.x - gutter - middle.x, middle.height});
    }

private:
    // Across the page, a rule under it; where the rest begins.
    int headline(const Box& content) {
        const std::span<const Article> articles = newsArticles();
        const std::vector<SetLine> lines =
            firstLines(wrap(headlineSetter_, articles[flow_.first].title, content.width), 2);
        add(horizontal(BlockKind::headline, lines, headlineSetter_, content, true));
        // The rule sits 8 px under the last headline line. With no line it sits 8 px under the
        // content top.
        const int rule = content.y + static_cast<int>(lines.size()) * headlineType.pitch + 8;
        layout_.rules.push_back({content.x, rule, content.width, 3});
        return rule + 3 + 16;
    }

    // At the foot, a thin rule above it; where the rest ends.
    int smallPrint(const Box& content, int top) {
        const std::span<const std::string_view> prints = smallPrints();
        const std::string imprint = "样报 " + key_.sectionCode + std::to_string(key_.page) + "版 " +
                                    printedDate(key_.date) + " " + std::string(prints[seed_ % prints.size()]) + " " +
                                    std::string(prints[(seed_ + 1) % prints.size()]);
        // The imprint may take at most a third of the height below the headline, and never more
        // than three lines.
        const int room = (content.bottom() - top) / 3;
        const std::vector<SetLine> lines =
            firstLines(wrap(smallSetter_, imprint, content.width), std::min(3, room / smallType.pitch));
        const int smallTop = content.bottom() - static_cast<int>(lines.size()) * smallType.pitch;
        // The box's height is unused here; only its top and left edge matter, and the lines run
        // down from smallTop to the content's bottom.
        add(horizontal(BlockKind::small, lines, smallSetter_, {content.x, smallTop, content.width, 0}, false));
        layout_.rules.push_back({content.x, smallTop - 12, content.width, 1});
        // The rule stands 12 px above the imprint, and the middle ends 16 px above the rule.
        return smallTop - 12 - 16;
    }

    // At the top of the side; where the side's rest begins.
    int pictureAndCaption(const Box& side) {
        Box below = side;
        // The picture is three fifths as high as it is wide and is set only when it fits.
        // Otherwise text.picture stays empty and the caption starts at the side's top.
        const Box picture{side.x, side.y, side.width, side.width * 3 / 5};
        if (picture.bottom() <= side.bottom() && !picture.empty()) {
            layout_.text.picture = picture;
            layout_.frames.push_back(picture);
            below = {side.x, picture.bottom() + 8, side.width, side.bottom() - picture.bottom() - 8};
        }
        const std::span<const std::string_view> captions = pictureCaptions();
        // Up to three caption lines, fewer when the room below is short; the seed picks the
        // caption.
        const std::vector<SetLine> lines = firstLines(wrap(captionSetter_, captions[seed_ % captions.size()], side.width),
                                                      std::min(3, below.height / captionType.pitch));
        add(horizontal(BlockKind::caption, lines, captionSetter_, below, false));
        return below.y + static_cast<int>(lines.size()) * captionType.pitch + 16;
    }

    // Framed, at the right of the area: columns from right to left,
    // characters from top to bottom.
    void verticalBox(const Box& area) {
        const std::span<const std::string_view> texts = verticalTexts();
        // Dividing the seed by 7 makes the pick differ from the caption's and small print's, which
        // use the seed directly.
        const std::vector<Character> characters = verticalSetter_.characters(texts[(seed_ / 7) % texts.size()]);
        const int perColumn = (area.height - 2 * framePadding) / verticalType.pitch;
        const int columnRoom = (area.width - 2 * framePadding) / verticalColumnPitch;
        if (perColumn <= 0 || columnRoom <= 0) return;
        const int count = static_cast<int>(characters.size());
        // Columns are the fewest that hold every character, capped by the room; characters past
        // the last column are dropped. Height 500 and width 400 give 13 rows and 8 columns of
        // room, so 30 characters take 3 columns.
        const int columns = std::min(columnRoom, (count + perColumn - 1) / perColumn);
        const int rows = std::min(perColumn, count);
        // The frame hugs the columns used and sits at the area's right edge, not its left.
        const Box frame{area.right() - columns * verticalColumnPitch - 2 * framePadding, area.y,
                        columns * verticalColumnPitch + 2 * framePadding, rows * verticalType.pitch + 2 * framePadding};
        layout_.frames.push_back(frame);
        TextBlock block{BlockKind::vertical, {}, {}, {}};
        const int inset = (verticalType.pitch - verticalType.size) / 2;
        const int top = frame.y + framePadding;
        for (int column = 0; column < columns; ++column) {
            // Column 0 is the rightmost; each further column steps one pitch to the left.
            const int x = frame.right() - framePadding - (column + 1) * verticalColumnPitch;
            GlyphRun run{verticalSetter_.font(), {}, {x + (verticalColumnPitch - verticalType.size) / 2, top + inset, verticalType.size, 0}};
            std::string text;
            for (int row = 0; row < perColumn && column * perColumn + row < count; ++row) {
                const Character& c = characters[static_cast<std::size_t>(column * perColumn + row)];
                const auto baseline = top + row * verticalType.pitch + inset + std::lround(emAscent * verticalType.size);
                // Each character is centred in the column by its own advance rather than the type
                // size.
                run.glyphs.push_back({c.glyph, static_cast<double>(x + (verticalColumnPitch - c.advance) / 2),
                                      static_cast<double>(baseline)});
                // The run's box grows one pitch per character set, less the insets at top and
                // bottom.
                run.box.height = (row + 1) * verticalType.pitch - 2 * inset;
                text += c.utf8;
            }
            block.lines.push_back({text, keep(std::move(run))});
            block.text += text;
        }
        add(std::move(block));
    }

    // The articles flowing through columns of equal width, rules between them.
    void bodyColumns(const Box& area) {
        const int columns = std::max(1, (area.width + gutter) / (charactersPerColumn * bodyType.size + gutter));
        const int columnWidth = (area.width - (columns - 1) * gutter) / columns;
        const int linesPerColumn = area.height / bodyType.pitch;
        if (columnWidth <= 0 || linesPerColumn <= 0) return;
        const std::span<const Article> articles = newsArticles();
        std::vector<TextBlock> blocks(static_cast<std::size_t>(columns), TextBlock{BlockKind::body, {}, {}, {}});
        int column = 0;
        int row = 0;
        // Articles follow the flow's step, wrapping around the list, until every column is full.
        // Because the step is prime to the count, all articles come before any repeats.
        for (std::size_t next = flow_.first; column < columns; next = (next + flow_.step) % articles.size()) {
            bool placed = false;
            for (const std::string_view paragraph : articles[next].paragraphs) {
                // The last argument gives the first line room for the 2 em indent that x adds
                // below.
                const std::vector<SetLine> lines = wrap(bodySetter_, paragraph, columnWidth, 2 * bodyType.size);
                for (std::size_t i = 0; i < lines.size() && column < columns; ++i) {
                    placed = true;
                    const int x = area.x + column * (columnWidth + gutter) + (i == 0 ? 2 * bodyType.size : 0);
                    TextBlock& block = blocks[static_cast<std::size_t>(column)];
                    block.lines.push_back(place(lines[i], bodySetter_, x, area.y + row * bodyType.pitch));
                    block.text += block.lines.back().text;
                    // A paragraph's end puts a newline into the column's text; a paragraph split
                    // across columns gets it only in the column where it ends.
                    if (i + 1 == lines.size()) block.text += "\n";
                    if (++row == linesPerColumn) {
                        row = 0;
                        ++column;
                    }
                }
            }
            // Without this check, an article that sets no line would keep the loop going for ever.
            if (!placed) break;  // the columns are too narrow for a single character
        }
        for (int c = 1; c < columns; ++c) {
            // Rules stand centred in each gutter and stop 14 px short of the last line's foot.
            layout_.rules.push_back({area.x + c * (columnWidth + gutter) - gutter / 2, area.y, 1,
                                     linesPerColumn * bodyType.pitch - 14});
        }
        for (TextBlock& block : blocks) add(std::move(block));
    }

    // One horizontal line with its top edge at top.
    TextLine place(const SetLine& line, Setter& setter, int x, int top) {
        // The box starts as the line's set width by one em; keep then grows it to the ink.
        GlyphRun run{setter.font(), {}, {x, top, line.width, setter.type().size}};
        // The baseline sits the font's ascent below the line's top, rounded to a whole pixel.
        const double baseline = top + std::lround(emAscent * setter.type().size);
        int pen = x;
        for (const Character& c : line.characters) {
            run.glyphs.push_back({c.glyph, static_cast<double>(pen), baseline});
            pen += c.advance;
        }
        return {line.text(), keep(std::move(run))};
    }

    // Stores a run, its box grown to hold all of its ink (a comma's tail
    // reaches below the em box); the box.
    Box keep(GlyphRun run) {
        cairo_text_extents_t ink;
        cairo_scaled_font_glyph_extents(run.font.get(), run.glyphs.data(), static_cast<int>(run.glyphs.size()), &ink);
        // Runs with no ink (spaces only) keep their em box.
        if (ink.width > 0 && ink.height > 0) {
            // The bearings count from the first glyph's origin.
            const double x = run.glyphs.front().x + ink.x_bearing;
            const double y = run.glyphs.front().y + ink.y_bearing;
            // Floor and ceil widen the ink to whole pixels, so a partly inked pixel still falls
            // inside the box.
            const int left = static_cast<int>(std::floor(x));
            const int top = static_cast<int>(std::floor(y));
            run.box = unite(run.box, {left, top, static_cast<int>(std::ceil(x + ink.width)) - left,
                                      static_cast<int>(std::ceil(y + ink.height)) - top});
        }
        layout_.runs.push_back(std::move(run));
        // The box is returned by value before any later push_back can move the stored run.
        return layout_.runs.back().box;
    }

    // Lines from the top of a box, centred in its width or from its left edge.
    TextBlock horizontal(BlockKind kind, const std::vector<SetLine>& lines, Setter& setter, const Box& area,
                         bool centred) {
        TextBlock block{kind, {}, {}, {}};
        int top = area.y;
        for (const SetLine& line : lines) {
            const int x = centred ? area.x + (area.width - line.width) / 2 : area.x;
            block.lines.push_back(place(line, setter, x, top));
            block.text += block.lines.back().text;
            top += setter.type().pitch;
        }
        return block;
    }

    void add(TextBlock block) {
        // Parts that set no line add no block, so no empty block ever reaches the text.
        if (block.lines.empty()) return;
        for (const TextLine& line : block.lines) block.box = unite(block.box, line.box);
        layout_.text.blocks.push_back(std::move(block));
    }

    const PageKey& key_;
    const std::uint64_t seed_;  // picks the caption, the vertical text and the small print
    const Flow flow_;
    PageLayout& layout_;
    Setter headlineSetter_{headlineType};
    Setter bodySetter_{bodyType};
    Setter captionSetter_{captionType};
    Setter smallSetter_{smallType};
    Setter verticalSetter_{verticalType};
};

}  // namespace

PageLayout layOutPage(const PageKey& key, TileSize size) {
    PageLayout layout;
    // When the fonts report a problem the layout stays empty: no runs, no rules, no text.
    if (!cjkFonts().problem().empty()) return layout;
    Composer(key, layout).compose(size);
    // Reading order; the body columns stay left to right.
    std::stable_sort(layout.text.blocks.begin(), layout.text.blocks.end(),
                     [](const TextBlock& a, const TextBlock& b) { return readingRank(a.kind) < readingRank(b.kind); });
    return layout;
}

// Lays out the whole page, runs included, and keeps only the text.
PageText pageText(const PageKey& key, TileSize size) { return layOutPage(key, size).text; }

const char* kindName(BlockKind kind) {
    switch (kind) {
        case BlockKind::headline: return "headline";
        case BlockKind::body: return "body";
        case BlockKind::caption: return "caption";
        case BlockKind::vertical: return "vertical";
        case BlockKind::small: return "small";
    }
    return "?";
}

std::string PageText::readingText() const {
    std::string text;
    for (const TextBlock& block : blocks) {
        // The vertical box is skipped, so the reading text holds every block except it.
        if (block.kind == BlockKind::vertical) continue;
        text += block.text;
        // Body columns already end their paragraphs with a newline; other blocks get one here, so
        // blocks never run together and never get a doubled newline.
        if (text.empty() || text.back() != '\n') text += '\n';
    }
    return text;
}

}  // namespace pagiro::site
