#include "tools/sample-site/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>

#include "tools/sample-site/cjk_fonts.h"
#include "tools/sample-site/news_text.h"
#include "tools/sample-site/type_setter.h"

namespace pagiro::site {
namespace {

constexpr Type headlineType{Typeface::headline, 52, 66};
constexpr Type bodyType{Typeface::body, 26, 40};
constexpr Type captionType{Typeface::plain, 20, 28};
constexpr Type smallType{Typeface::plain, 16, 24};
constexpr Type verticalType{Typeface::body, 30, 36};
constexpr int verticalColumnPitch = 44;
constexpr int framePadding = 10;
constexpr int gutter = 32;
constexpr int charactersPerColumn = 14;  // aimed at; the columns share the width left

Box unite(const Box& a, const Box& b) {
    if (a.empty()) return b;
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

std::uint64_t hashOf(std::string_view text, std::uint64_t hash = 1469598103934665603ULL) {
    for (const char c : text) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
    return hash;
}

// "20261212" as 2026年12月12日; anything else as it is.
std::string printedDate(const std::string& date) {
    if (date.size() != 8 || !std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return date;
    }
    const auto number = [&](std::size_t at, std::size_t length) { return std::to_string(std::stoi(date.substr(at, length))); };
    return date.substr(0, 4) + "年" + number(4, 2) + "月" + number(6, 2) + "日";
}

class Composer {
public:
    explicit Composer(PageLayout& layout) : layout_(layout) {}

    // Puts one horizontal line with its top edge at top.
    TextLine place(const SetLine& line, Setter& setter, int x, int top) {
        GlyphRun run{setter.font(), {}, {x, top, line.width, setter.type().size}};
        const double baseline = top + std::lround(emAscent * setter.type().size);
        int pen = x;
        for (const Character& c : line.characters) {
            run.glyphs.push_back({c.glyph, static_cast<double>(pen), baseline});
            pen += c.advance;
        }
        layout_.runs.push_back(std::move(run));
        return {line.text(), layout_.runs.back().box};
    }

    void add(TextBlock block) {
        if (block.lines.empty()) return;
        for (const TextLine& line : block.lines) block.box = unite(block.box, line.box);
        layout_.text.blocks.push_back(std::move(block));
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

private:
    PageLayout& layout_;
};

std::vector<SetLine> firstLines(std::vector<SetLine> lines, int most) {
    lines.resize(std::min<std::size_t>(lines.size(), static_cast<std::size_t>(std::max(0, most))));
    return lines;
}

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

void compose(const PageKey& key, TileSize size, PageLayout& layout) {
    Composer composer(layout);
    Setter headlineSetter(headlineType);
    Setter bodySetter(bodyType);
    Setter captionSetter(captionType);
    Setter smallSetter(smallType);
    Setter verticalSetter(verticalType);

    // Consecutive pages of a section begin with consecutive articles.
    const std::uint64_t seed = hashOf(key.date, hashOf(key.sectionCode)) + static_cast<std::uint64_t>(key.page);
    const std::span<const Article> articles = newsArticles();
    const std::size_t first = seed % articles.size();

    const int margin = std::clamp(std::min(size.width, size.height) / 50, 8, 28);
    const Box content{margin, margin, size.width - 2 * margin, size.height - 2 * margin};
    if (content.empty()) return;

    // Headline across the page, a rule under it.
    const std::vector<SetLine> headline = firstLines(wrap(headlineSetter, articles[first].title, content.width), 2);
    composer.add(composer.horizontal(BlockKind::headline, headline, headlineSetter, content, true));
    int top = content.y + static_cast<int>(headline.size()) * headlineType.pitch + 8;
    layout.rules.push_back({content.x, top, content.width, 3});
    top += 3 + 16;

    // Small print at the foot, a thin rule above it.
    const std::span<const std::string_view> prints = smallPrints();
    const std::string imprint = "样报 " + key.sectionCode + std::to_string(key.page) + "版 " + printedDate(key.date) +
                                " " + std::string(prints[seed % prints.size()]) + " " +
                                std::string(prints[(seed + 1) % prints.size()]);
    const int footRoom = (content.bottom() - top) / 3;
    const std::vector<SetLine> small =
        firstLines(wrap(smallSetter, imprint, content.width), std::min(3, footRoom / smallType.pitch));
    const int smallTop = content.bottom() - static_cast<int>(small.size()) * smallType.pitch;
    composer.add(composer.horizontal(BlockKind::small, small, smallSetter, {content.x, smallTop, content.width, 0}, false));
    layout.rules.push_back({content.x, smallTop - 12, content.width, 1});
    const Box middle{content.x, top, content.width, smallTop - 12 - 16 - top};
    if (middle.empty()) return;

    // The right quarter: a picture, its caption, and the vertical box under them.
    const int sideWidth = static_cast<int>(std::lround(middle.width * 0.26));
    const int sideX = middle.right() - sideWidth;
    Box below{sideX, middle.y, sideWidth, middle.height};
    const Box picture{sideX, middle.y, sideWidth, sideWidth * 3 / 5};
    if (picture.bottom() <= middle.bottom() && !picture.empty()) {
        layout.text.picture = picture;
        layout.frames.push_back(picture);
        below = {sideX, picture.bottom() + 8, sideWidth, middle.bottom() - picture.bottom() - 8};
    }
    const std::string_view captionText = pictureCaptions()[seed % pictureCaptions().size()];
    const std::vector<SetLine> caption =
        firstLines(wrap(captionSetter, captionText, sideWidth), std::min(3, below.height / captionType.pitch));
    composer.add(composer.horizontal(BlockKind::caption, caption, captionSetter, below, false));
    const int verticalTop = below.y + static_cast<int>(caption.size()) * captionType.pitch + 16;

    // Columns from right to left, characters from top to bottom.
    const std::vector<Character> vertical =
        verticalSetter.characters(verticalTexts()[(seed / 7) % verticalTexts().size()]);
    const int perColumn = (middle.bottom() - verticalTop - 2 * framePadding) / verticalType.pitch;
    const int columnRoom = (sideWidth - 2 * framePadding) / verticalColumnPitch;
    if (perColumn > 0 && columnRoom > 0) {
        const int columns = std::min(columnRoom, (static_cast<int>(vertical.size()) + perColumn - 1) / perColumn);
        const int rows = std::min(perColumn, static_cast<int>(vertical.size()));
        const Box frame{middle.right() - columns * verticalColumnPitch - 2 * framePadding, verticalTop,
                        columns * verticalColumnPitch + 2 * framePadding, rows * verticalType.pitch + 2 * framePadding};
        layout.frames.push_back(frame);
        TextBlock block{BlockKind::vertical, {}, {}, {}};
        const int glyphInset = (verticalType.pitch - verticalType.size) / 2;
        for (int column = 0; column < columns; ++column) {
            const int x = frame.right() - framePadding - (column + 1) * verticalColumnPitch;
            const int y = frame.y + framePadding;
            GlyphRun run{verticalSetter.font(), {}, {x + (verticalColumnPitch - verticalType.size) / 2, y + glyphInset, verticalType.size, 0}};
            std::string text;
            for (int row = 0; row < perColumn; ++row) {
                const std::size_t at = static_cast<std::size_t>(column * perColumn + row);
                if (at >= vertical.size()) break;
                const Character& c = vertical[at];
                run.glyphs.push_back({c.glyph, static_cast<double>(x + (verticalColumnPitch - c.advance) / 2),
                                      static_cast<double>(y + row * verticalType.pitch + glyphInset +
                                                          std::lround(emAscent * verticalType.size))});
                run.box.height = (row + 1) * verticalType.pitch - 2 * glyphInset;
                text += c.utf8;
            }
            block.lines.push_back({text, run.box});
            block.text += text;
            layout.runs.push_back(std::move(run));
        }
        composer.add(std::move(block));
    }

    // Body columns on the left, the articles flowing through them in turn.
    const int bodyWidth = sideX - gutter - middle.x;
    const int columns = std::max(1, (bodyWidth + gutter) / (charactersPerColumn * bodyType.size + gutter));
    const int columnWidth = (bodyWidth - (columns - 1) * gutter) / columns;
    const int linesPerColumn = middle.height / bodyType.pitch;
    if (columnWidth <= 0 || linesPerColumn <= 0) return;
    layout.rules.push_back({sideX - gutter / 2, middle.y, 1, linesPerColumn * bodyType.pitch - 14});
    std::vector<TextBlock> bodyBlocks(static_cast<std::size_t>(columns), TextBlock{BlockKind::body, {}, {}, {}});
    int column = 0;
    int row = 0;
    for (std::size_t next = first; column < columns; ++next) {
        const Article& article = articles[next % articles.size()];
        bool placed = false;
        for (const std::string_view paragraph : article.paragraphs) {
            const std::vector<SetLine> lines = wrap(bodySetter, paragraph, columnWidth, 2 * bodyType.size);
            for (std::size_t i = 0; i < lines.size() && column < columns; ++i) {
                placed = true;
                const int x = middle.x + column * (columnWidth + gutter) + (i == 0 ? 2 * bodyType.size : 0);
                TextBlock& block = bodyBlocks[static_cast<std::size_t>(column)];
                block.lines.push_back(composer.place(lines[i], bodySetter, x, middle.y + row * bodyType.pitch));
                block.text += block.lines.back().text;
                if (i + 1 == lines.size()) block.text += "\n";
                if (++row == linesPerColumn) {
                    row = 0;
                    ++column;
                }
            }
        }
        if (!placed) break;  // the columns are too narrow for a single character
    }
    for (int c = 1; c < columns; ++c) {
        layout.rules.push_back({middle.x + c * (columnWidth + gutter) - gutter / 2, middle.y, 1,
                                linesPerColumn * bodyType.pitch - 14});
    }
    for (TextBlock& block : bodyBlocks) composer.add(std::move(block));
}

}  // namespace

PageLayout layOutPage(const PageKey& key, TileSize size) {
    PageLayout layout;
    if (!cjkFonts().problem().empty()) return layout;
    compose(key, size, layout);
    // Reading order; the body columns stay left to right.
    std::stable_sort(layout.text.blocks.begin(), layout.text.blocks.end(),
                     [](const TextBlock& a, const TextBlock& b) { return readingRank(a.kind) < readingRank(b.kind); });
    return layout;
}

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
        if (block.kind == BlockKind::vertical) continue;
        text += block.text;
        if (text.empty() || text.back() != '\n') text += '\n';
    }
    return text;
}

}  // namespace pagiro::site
