/*
 * Checks joinStackedColumns. It merges single characters standing one under another, or under a
 * vertical line, into one vertical line. Lines that sit side by side, stand far apart or hold more
 * characters are left as they were. at() builds the lines and shape() flattens the result into a
 * string for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/stacked_columns.h"

namespace pagiro {
namespace {

// A line of one word at left, top, 30 pixels square a character.
TextLine at(const std::string& text, int left, int top, bool vertical = false) {
    // Each Chinese character here is three bytes in UTF-8, so dividing by 3 counts characters;
    // "正文" is 6 bytes, 2 characters, giving a box 60 wide and 30 high.
    const int characters = static_cast<int>(text.size() / 3);
    const TextBox box = vertical ? TextBox{left, top, 30, 30 * characters} : TextBox{left, top, 30 * characters, 30};
    return TextLine{{{text, box, 90}}, vertical};
}

// The page as "text|v" or "text|h" a line, lines joined by " ", blocks by " / ".
std::string shape(const PageText& page) {
    std::string shown;
    for (const TextBlock& block : page.blocks) {
        if (!shown.empty()) shown += " / ";
        for (std::size_t i = 0; i < block.lines.size(); ++i) {
            if (i > 0) shown += " ";
            for (const TextWord& word : block.lines[i].words) shown += word.text;
            shown += block.lines[i].vertical ? "|v" : "|h";
        }
    }
    return shown;
}

TEST(StackedColumns, CharactersStandingUnderEachOtherJoinAsOneVerticalLine) {
    struct Case {
        const char* what;
        PageText page;
        std::string expected;
    };
    // With 30 px boxes, a next line at top 34 leaves a 4 px gap and joins, while top 100 leaves 70
    // px and stays apart. Lefts such as 102 and 99 still count as the same column as 100.
    const std::vector<Case> cases = {
        {"one-character lines stacked", {{{{at("新", 100, 0), at("闻", 102, 34), at("稿", 99, 70)}}}}, "新闻稿|v"},
        {"under a vertical line, given first",
         {{{{at("新", 100, 125), at("闻", 100, 160)}}, {{at("全国农业", 100, 0, true)}}}},
         "全国农业新闻|v"},
        {"side by side on one row stay lines", {{{{at("左", 100, 0), at("右", 140, 0)}}}}, "左|h 右|h"},
        {"too far below stays apart", {{{{at("上", 100, 0), at("下", 100, 100)}}}}, "上|h 下|h"},
        {"a line of more characters under it stays",
         {{{{at("标", 100, 0, true), at("正文", 100, 34)}}}}, "标|v 正文|h"},
        {"under a horizontal line of more characters stays", {{{{at("正文", 100, 0), at("字", 100, 34)}}}},
         "正文|h 字|h"},
    };
    for (const Case& c : cases) {
        PageText page = c.page;
        joinStackedColumns(page);
        EXPECT_EQ(shape(page), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace pagiro
