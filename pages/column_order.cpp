#include "pages/column_order.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"

namespace pagiro {
namespace {

int rightOf(const TextBox& box) { return box.left + box.width; }

// A word that is only a rule between columns as tesseract reads one: bars,
// and the quotation marks and brackets a rule's ends turn into.
bool isRule(const TextWord& word) {
    constexpr std::u32string_view marks = U"|丨｜!！“”\"'‘’「」[]lI";
    const std::u32string read = characters(word.text);
    return !read.empty() && std::ranges::all_of(read, [&](char32_t c) { return marks.find(c) != marks.npos; }) &&
           std::ranges::any_of(read, [](char32_t c) { return c == U'|' || c == U'丨' || c == U'｜'; });
}

// A word read with a rule inside it ("初，|区"): the words on either side of
// the rule, each given its share of the box by its characters, and the rule
// as a word of its own.
std::vector<TextWord> cutAtRules(TextWord word) {
    if (word.text.find('|') == std::string::npos || isRule(word)) return {std::move(word)};
    const double perCharacter = double(word.box.width) / double(std::max<std::size_t>(1, characters(word.text).size()));
    std::vector<TextWord> cut;
    int left = word.box.left;
    const auto take = [&](std::string text) {
        const int width = static_cast<int>(perCharacter * double(characters(text).size()) + 0.5);
        if (!text.empty()) cut.push_back(TextWord{std::move(text), {left, word.box.top, width, word.box.height}, word.confidence});
        left += width;
    };
    std::size_t from = 0;
    for (std::size_t bar; (bar = word.text.find('|', from)) != std::string::npos; from = bar + 1) {
        take(word.text.substr(from, bar - from));
        take("|");
    }
    take(word.text.substr(from));
    return cut;
}

std::vector<TextLine> piecesOf(TextLine line) {
    if (line.vertical || line.words.empty()) return {std::move(line)};
    const int height = boxAround(line).height;
    std::vector<TextWord> words;
    for (TextWord& word : line.words) {
        for (TextWord& part : cutAtRules(std::move(word))) words.push_back(std::move(part));
    }
    std::vector<TextLine> pieces(1);
    for (TextWord& word : words) {
        if (isRule(word)) {
            if (!pieces.back().words.empty()) pieces.emplace_back();
            continue;
        }
        if (!pieces.back().words.empty() && word.box.left - rightOf(pieces.back().words.back().box) > 2 * height) {
            pieces.emplace_back();
        }
        pieces.back().words.push_back(std::move(word));
    }
    std::erase_if(pieces, [](const TextLine& piece) { return piece.words.empty(); });
    return pieces;
}

struct Column {
    int left = 0;
    int right = 0;
    std::vector<TextLine> lines;
};

int overlap(const Column& column, const TextBox& box) {
    return std::min(column.right, rightOf(box)) - std::max(column.left, box.left);
}

// The column a piece stands in: overlapping it by half the narrower of the two.
Column* columnOf(std::vector<Column>& columns, const TextBox& box) {
    for (Column& column : columns) {
        if (overlap(column, box) * 2 >= std::min(column.right - column.left, box.width)) return &column;
    }
    return nullptr;
}

class Reorder {
public:
    void line(TextLine whole) {
        if (whole.vertical) {
            lineAcross(std::move(whole));
            return;
        }
        std::vector<TextLine> pieces = piecesOf(std::move(whole));
        // A block tesseract began under columns goes on with them only when
        // its first line stands in them too.
        if (std::exchange(blockBegins_, false) && pieces.size() == 1) flush();
        if (pieces.size() == 1) {
            const TextBox box = boxAround(pieces.front());
            const auto touched = std::ranges::count_if(columns_, [&](const Column& c) { return overlap(c, box) > 0; });
            Column* column = touched <= 1 && !columns_.empty() ? columnOf(columns_, box) : nullptr;
            if (column && box.width <= (column->right - column->left) * 3 / 2) {
                add(*column, std::move(pieces.front()));
                return;
            }
            // Two columns' lines read as one, no rule or gap seen between
            // them: as high as the columns' lines, not a headline over them.
            if (touched < 2 || box.height * 4 > lineHeight_ * 5) {
                lineAcross(std::move(pieces.front()));
                return;
            }
            pieces = cutAtColumns(std::move(pieces.front()));
        }
        for (TextLine& piece : pieces) {
            const TextBox box = boxAround(piece);
            Column* column = columnOf(columns_, box);
            if (!column) {
                const auto at = std::ranges::find_if(columns_, [&](const Column& c) { return c.left > box.left; });
                column = &*columns_.insert(at, Column{box.left, rightOf(box), {}});
            }
            add(*column, std::move(piece));
        }
    }

    void nextBlock() {
        blockBegins_ = true;
        open_ = false;
    }

    std::vector<TextBlock> done() {
        flush();
        return std::move(blocks_);
    }

private:
    // A line's words, each to the column its middle stands in.
    std::vector<TextLine> cutAtColumns(TextLine line) const {
        std::vector<TextLine> pieces;
        const Column* last = nullptr;
        for (TextWord& word : line.words) {
            const int middle = word.box.left + word.box.width / 2;
            const auto in = std::ranges::find_if(columns_, [&](const Column& c) { return middle < c.right; });
            const Column* column = in == columns_.end() ? nullptr : &*in;
            if (pieces.empty() || column != last) pieces.emplace_back();
            last = column;
            pieces.back().words.push_back(std::move(word));
        }
        return pieces;
    }

    void add(Column& column, TextLine piece) {
        // Two columns' pieces read as one (no rule seen, a narrow gap) do not
        // widen the column over its neighbour.
        const TextBox box = boxAround(piece);
        lineHeight_ = lineHeight_ == 0 ? box.height : std::min(lineHeight_, box.height);
        if (box.width * 2 <= (column.right - column.left) * 3) {
            column.left = std::min(column.left, box.left);
            column.right = std::max(column.right, rightOf(box));
        }
        column.lines.push_back(std::move(piece));
    }

    void lineAcross(TextLine line) {
        flush();
        if (blocks_.empty() || !open_) {
            blocks_.emplace_back();
            open_ = true;
        }
        blocks_.back().lines.push_back(std::move(line));
    }

    void flush() {
        if (columns_.empty()) return;
        for (Column& column : columns_) blocks_.push_back(TextBlock{std::move(column.lines)});
        columns_.clear();
        lineHeight_ = 0;
        open_ = false;
    }

    std::vector<Column> columns_;  // left to right
    int lineHeight_ = 0;           // the lowest of the columns' lines
    std::vector<TextBlock> blocks_;
    bool open_ = false;  // whether the last block takes lines across
    bool blockBegins_ = true;
};

}  // namespace

void orderColumns(PageText& text) {
    Reorder reorder;
    for (TextBlock& block : text.blocks) {
        reorder.nextBlock();
        for (TextLine& line : block.lines) reorder.line(std::move(line));
    }
    text.blocks = reorder.done();
}

}  // namespace pagiro
