/*
 * Checks orderColumns, which rewrites a page's recognised text lines so that lines running across
 * several newspaper columns are cut apart and read column by column; plainText then joins the
 * result. Pages are built by hand from words with set boxes, and acrossColumns puts three columns
 * and the rules between them on one line. Each case's expected text has one line per newline and
 * an empty line between columns or blocks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/column_order.h"

namespace pagiro {
namespace {

// A word at left, top, 30 pixels high, a Chinese character 30 wide and a
// Latin letter 15.
TextWord word(const std::string& text, int left, int top) {
    int width = 0;
    // Each byte from 0x80 up counts 10, so a Chinese character of three UTF-8 bytes is 30 wide, as
    // the comment above says.
    for (const char c : text) width += static_cast<unsigned char>(c) < 0x80 ? 15 : 10;
    return {text, {left, top, width, 30}, 90};
}

// The second field is false for a horizontal line; the vertical case passes true.
TextLine line(std::vector<TextWord> words) { return TextLine{std::move(words), false}; }

// Three columns 300 pixels wide at 0, 330 and 660, rules between them read
// as words of their own, a line of each at the height given.
TextLine acrossColumns(int top, const std::string& a, const std::string& b, const std::string& c) {
    // The rules stand at 305 and 635, in the gaps between columns that end at 300 and 630 and the
    // next ones that start at 330 and 660.
    return line({word(a, 0, top), word("“|", 305, top), word(b, 330, top), word("|", 635, top), word(c, 660, top)});
}

TEST(ColumnOrder, LinesReadAcrossColumnsAreCutAndReadColumnByColumn) {
    struct Case {
        const char* what;
        PageText page;
        std::string expected;  // plainText
    };
    const std::vector<Case> cases = {
        {"a headline, three columns by their rules, a caption across",
         {{{{line({word("大桥通车", 200, 0)}), acrossColumns(60, "今年春耕", "高速铁路", "收入增长"),
             acrossColumns(100, "比往年早", "全线贯通", "就业稳定"), line({word("本报记者摄", 200, 160)})}}}},
         "大桥通车\n\n今年春耕\n比往年早\n\n高速铁路\n全线贯通\n\n收入增长\n就业稳定\n\n本报记者摄\n"},
        {"no rule, only a gap over twice the line's height; a column shorter than the others",
         {{{{line({word("春耕", 0, 0), word("铁路", 330, 0)}), line({word("早", 0, 40), word("贯通", 330, 40)}),
             line({word("通车", 330, 80)})}}}},
         "春耕\n早\n\n铁路\n贯通\n通车\n"},
        {"words of one column stay one line: Latin words a space apart, Chinese close",
         {{{{line({word("New", 0, 0), word("bridge", 55, 0), word("opens", 155, 0)}),
             line({word("大桥", 0, 40), word("通车", 65, 40)})}}}},
         "New bridge opens\n大桥通车\n"},
        {"two columns' lines read as one word by word, no rule or gap: cut where the columns stand; a taller "
         "line across them is a headline",
         {{{{acrossColumns(0, "甲乙丙丁戊己庚辛壬癸", "子丑寅卯辰巳午未申酉", "春夏秋冬"),
             line({word("比往年早", 150, 40), word("全线贯通", 280, 40)}),
             line({TextWord{"大桥", {100, 80, 120, 60}, 90}, TextWord{"通车", {230, 80, 120, 60}, 90}})}}}},
         "甲乙丙丁戊己庚辛壬癸\n比往年早\n\n子丑寅卯辰巳午未申酉\n全线贯通\n\n春夏秋冬\n\n大桥通车\n"},
        {"a block tesseract began under the columns goes on with them; one that begins across does not",
         {{{{acrossColumns(0, "一", "二", "三")}}, {{acrossColumns(40, "四", "五", "六")}},
           {{line({word("七", 0, 80)}), acrossColumns(120, "八", "九", "十")}}}},
         "一\n四\n\n二\n五\n\n三\n六\n\n七\n\n八\n\n九\n\n十\n"},
        {"a rule read inside a word",
         {{{{acrossColumns(0, "甲乙丙丁戊己庚辛壬癸", "子丑寅卯", "春夏"),
             line({TextWord{"初，|区", {240, 40, 120, 30}, 90}, word("春秋", 660, 40)})}}}},
         "甲乙丙丁戊己庚辛壬癸\n初，\n\n子丑寅卯\n区\n\n春夏\n春秋\n"},
        {"a vertical line is left as it is",
         {{{{TextLine{{word("千", 900, 0), word("里", 900, 33)}, true}}}}},
         "千里\n"},
    };
    for (const Case& c : cases) {
        // orderColumns changes the page in place, so each case works on a copy of its const page.
        PageText page = c.page;
        orderColumns(page);
        EXPECT_EQ(plainText(page), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace pagiro
