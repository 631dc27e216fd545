/*
 * Scores a PDF's text layer against the text a sample page draws. wordsFromTsv turns pdftotext's
 * tab-separated rows into words per page in image pixels, scaling each word row by the size of the
 * page row before it. addPage spreads each word's characters evenly over its box and gives each
 * one to the first drawn block that contains it. For each horizontal block it adds to the Score
 * the longest common subsequence of the block's text with what landed there, once in reading order
 * and once sorted by line and position.
 */
#include "bench/text_score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/text.h"
#include "pages/page_text.h"

namespace pagiro::bench {
namespace {

// Besides the ASCII blanks, U+3000, the ideographic space, counts too, so full-width spacing does
// not break an alignment.
bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\u3000'; }

std::u32string withoutSpaces(std::string_view text) {
    std::u32string kept;
    for (const char32_t c : characters(text)) {
        if (!isSpace(c)) kept += c;
    }
    return kept;
}

// Splits at every tab, so n tabs give n+1 fields: an empty line gives one empty field, and a
// trailing tab gives an empty last one.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Text that does not parse reads as 0, which the scale steps in wordsFromTsv treat as a missing
// size.
double number(std::string_view field) { return std::atof(std::string(field).c_str()); }

// Half-open on the right and bottom, so a point on an edge shared by two neighbouring blocks falls
// in only one of them.
bool contains(const site::Box& box, double x, double y) {
    return x >= box.x && x < box.right() && y >= box.y && y < box.bottom();
}

// Dynamic programming that keeps only two rows: O(|a|·|b|) time, O(|b|) memory. current[0] is
// never written and stays 0, and after each swap previous holds the finished row, so an empty a
// gives 0; "abc" against "acb" gives 2.
std::size_t commonSubsequence(const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> previous(b.size() + 1, 0);
    std::vector<std::size_t> current(b.size() + 1, 0);
    for (const char32_t ca : a) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            current[j + 1] = ca == b[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

}  // namespace

std::vector<std::vector<ReadWord>> wordsFromTsv(std::string_view tsv, std::size_t pageCount, int width, int height) {
    // level page_num par_num block_num line_num word_num left top width height conf text
    std::vector<std::vector<ReadWord>> words(pageCount);
    double scaleX = 1;
    double scaleY = 1;
    std::size_t start = 0;
    while (start < tsv.size()) {
        // A last line without a newline still counts: npos is clamped to the size, and start then
        // passes the end, which ends the loop.
        const std::size_t end = std::min(tsv.find('\n', start), tsv.size());
        const std::vector<std::string_view> fields = fieldsOf(tsv.substr(start, end - start));
        start = end + 1;
        if (fields.size() < 12 || fields[0] == "level") continue;
        const int level = std::atoi(std::string(fields[0]).c_str());
        const int page = std::atoi(std::string(fields[1]).c_str());
        if (page < 1 || static_cast<std::size_t>(page) > pageCount) continue;
        // The scale carries over to every word row after this page row, so words must follow their
        // own page's level-1 row; a page 595 points wide in a 1190-pixel image gives scaleX 2.
        if (level == 1) {
            // The page's size in points: the image fills it.
            scaleX = number(fields[8]) > 0 ? width / number(fields[8]) : 1;
            scaleY = number(fields[9]) > 0 ? height / number(fields[9]) : 1;
            continue;
        }
        if (level != 5) continue;
        ReadWord word{withoutSpaces(fields[11]), number(fields[6]) * scaleX, number(fields[7]) * scaleY,
                      number(fields[8]) * scaleX, number(fields[9]) * scaleY};
        // Words made only of spaces are dropped, so addPage never divides a box by a text length
        // of zero.
        if (!word.text.empty()) words[static_cast<std::size_t>(page - 1)].push_back(std::move(word));
    }
    return words;
}

namespace {

// A character read, where it stands in its block: the drawn line whose
// height it is at (the nearest one), and across.
struct Placed {
    std::size_t line = 0;
    double x = 0;
    char32_t character = 0;
};

// Measures to each line's vertical centre; on a tie the earlier line stays, and a block with no
// lines gives 0.
std::size_t nearestLine(const site::TextBlock& block, double y) {
    std::size_t nearest = 0;
    double distance = 1e18;
    for (std::size_t l = 0; l < block.lines.size(); ++l) {
        const site::Box& box = block.lines[l].box;
        const double d = std::abs(y - (box.y + box.height / 2.0));
        if (d < distance) {
            distance = d;
            nearest = l;
        }
    }
    return nearest;
}

}  // namespace

void addPage(Score& score, const std::vector<ReadWord>& words, const site::PageText& drawn) {
    const std::vector<site::TextBlock>& blocks = drawn.blocks;
    std::vector<std::u32string> readIn(blocks.size());
    std::vector<std::vector<Placed>> placedIn(blocks.size());
    for (const ReadWord& word : words) {
        // A word taller than wide is a column, read top to bottom.
        const bool column = word.height > word.width && word.text.size() > 1;
        // Each character gets an equal slot along the word and sits at the slot's centre: a
        // 40-pixel word of 4 characters puts them at 5, 15, 25 and 35.
        const double step = (column ? word.height : word.width) / static_cast<double>(word.text.size());
        for (std::size_t i = 0; i < word.text.size(); ++i) {
            const double along = (static_cast<double>(i) + 0.5) * step;
            const double x = column ? word.left + word.width / 2 : word.left + along;
            const double y = column ? word.top + along : word.top + word.height / 2;
            // Blocks are searched in order, and the first one that contains the point takes the
            // character even where blocks overlap.
            const auto in = std::find_if(blocks.begin(), blocks.end(),
                                         [&](const site::TextBlock& block) { return contains(block.box, x, y); });
            if (in != blocks.end() && in->kind == site::BlockKind::vertical) continue;
            ++score.read;
            if (in == blocks.end()) {
                ++score.outside;
            } else {
                const auto b = static_cast<std::size_t>(in - blocks.begin());
                readIn[b] += word.text[i];
                placedIn[b].push_back({nearestLine(*in, y), x, word.text[i]});
            }
        }
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].kind == site::BlockKind::vertical) continue;
        const std::u32string text = withoutSpaces(blocks[b].text);
        // Stable, so characters on the same line at the same x keep the order they were read in.
        std::stable_sort(placedIn[b].begin(), placedIn[b].end(),
                         [](const Placed& l, const Placed& r) { return l.line != r.line ? l.line < r.line : l.x < r.x; });
        std::u32string inPlace;
        for (const Placed& placed : placedIn[b]) inPlace += placed.character;
        const std::size_t matched = commonSubsequence(text, readIn[b]);
        score.drawn += text.size();
        score.matched += matched;
        score.matchedInPlace += commonSubsequence(text, inPlace);
        // The block kind's enum value indexes byKind, so it must stay below 5.
        Score::Kind& kind = score.byKind[static_cast<std::size_t>(blocks[b].kind)];
        kind.drawn += text.size();
        kind.matched += matched;
    }
}

// Counts runs, not spaces: a run after a CJK character counts once if a CJK character follows it,
// so "中  文" gives 1. Only U+0020 counts here, not U+3000.
std::size_t spacesBetweenChinese(std::string_view text) {
    const std::u32string chars = characters(text);
    std::size_t count = 0;
    for (std::size_t i = 1; i < chars.size(); ++i) {
        if (chars[i] != U' ' || !isCjk(chars[i - 1])) continue;
        std::size_t next = i;
        while (next < chars.size() && chars[next] == U' ') ++next;
        if (next < chars.size() && isCjk(chars[next])) ++count;
        // Jumps past the run; the loop's increment then also passes the character after it, which
        // is not a space.
        i = next;
    }
    return count;
}

}  // namespace pagiro::bench
