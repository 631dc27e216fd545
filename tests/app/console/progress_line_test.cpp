// The text of the terminal's progress line: every number in its place, and
// never wider than the terminal, however long the section's name.

#include "app/console/progress_line.h"

#include <gtest/gtest.h>

namespace pagiro::test {
namespace {

// A mid-run state that renders as numbersPart. Each case below changes only what it tests.
ProgressNumbers midRun() {
    ProgressNumbers numbers;
    numbers.section = "要闻";
    numbers.page = 3;
    numbers.filesDone = 504;
    numbers.filesAsked = 1720;
    numbers.filesFailed = 2;
    numbers.bytes = 1258291;  // 1.2 MB
    // 87040 bytes a second at 1024 bytes to the KB is 85 KB/s. Likewise 504 of 1720 is 29.30%.
    numbers.bytesPerSecond = 87040;
    numbers.secondsLeft = 42;
    return numbers;
}

const std::string numbersPart = "文件 504/1720 (29.30%)  失败 2  1.2 MB  85 KB/s  剩余 00:00:42";
// Counting two columns for each Chinese character: 文件 4, space, 504/1720 8, space, (29.30%) 8, gap
// 2, 失败 4, space, 2, gap 2, 1.2 MB 6, gap 2, 85 KB/s 7, gap 2, 剩余 4, space, 00:00:42 8, which
// makes 62.
constexpr std::size_t numbersWidth = 62;

TEST(ProgressLine, SaysEveryNumberAndFitsTheTerminal) {
    struct Case {
        const char* what;
        ProgressNumbers numbers;
        std::size_t columns;
        std::string line;
    };
    ProgressNumbers noSection = midRun();
    noSection.section.clear();
    ProgressNumbers beforeFirstPage = midRun();
    // Page 0 counts as no page known, so only the name shows.
    beforeFirstPage.page = 0;
    ProgressNumbers justBegun = midRun();
    justBegun.filesDone = justBegun.filesFailed = 0;
    // With nothing known, a secondsLeft of 0 shows as --:--:-- rather than 00:00:00.
    justBegun.bytes = justBegun.bytesPerSecond = justBegun.secondsLeft = 0;
    ProgressNumbers longName = midRun();
    // At 100 columns the line may take 99: 62 for the numbers, 2 for the gap and 8 for " 第 3 页"
    // leave 27 for the name. That is 经济 (4) and 23 x.
    longName.section = "经济" + std::string(40, 'x');
    ProgressNumbers controls = midRun();
    // The newline and the escape byte each become ?, and the rest of the escape sequence stays as
    // plain text.
    controls.section = "a\nb\x1b[2Jc";
    ProgressNumbers combining = midRun();
    combining.section = "e\xcc\x81\xe3\x80\x80版";  // e + U+0301 (no column), U+3000 and 版 (two each)

    const Case cases[] = {
        {"wide enough", midRun(), 100, "要闻 第 3 页  " + numbersPart},
        {"no section being queued", noSection, 100, numbersPart},
        {"page not known", beforeFirstPage, 100, "要闻  " + numbersPart},
        {"nothing known yet", justBegun, 100,
         "要闻 第 3 页  文件 0/1720 (0.00%)  失败 0  0 B  0 B/s  剩余 --:--:--"},
        // numbersPart takes numbersWidth columns, "要闻 第 3 页" 12, the gap 2.
        {"exactly wide enough (one column spare)", midRun(), numbersWidth + 2 + 12 + 1, "要闻 第 3 页  " + numbersPart},
        {"the name is cut first, between characters", midRun(), numbersWidth + 2 + 10 + 1, "要 第 3 页  " + numbersPart},
        {"a wide character is not cut in half", midRun(), numbersWidth + 2 + 9 + 1, "第 3 页  " + numbersPart},
        {"then the page", midRun(), numbersWidth + 2 + 6 + 1, "要闻  " + numbersPart},
        {"no room for any of it", midRun(), numbersWidth + 2 + 1 + 1, numbersPart},
        {"the numbers cut when even they do not fit", midRun(), 22, "文件 504/1720 (29.30%"},
        {"a long name", longName, 100, "经济" + std::string(23, 'x') + " 第 3 页  " + numbersPart},
        {"control characters stay off the terminal", controls, 100, "a?b?[2Jc 第 3 页  " + numbersPart},
        {"marks take no column, full-width ones two", combining, numbersWidth + 2 + 5 + 1,
         "e\xcc\x81\xe3\x80\x80版  " + numbersPart},
    };
    for (const Case& c : cases) {
        const std::string line = progressLine(c.numbers, c.columns);
        EXPECT_EQ(line, c.line) << c.what;
        // The width must be strictly less than the columns, so each case keeps one column free.
        // For example, 62 + 2 + 12 + 1 = 77 columns hold a 76-column line.
        EXPECT_LT(displayWidth(line), c.columns) << c.what;
    }
}

}  // namespace
}  // namespace pagiro::test
