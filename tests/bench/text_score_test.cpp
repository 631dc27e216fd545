#include "bench/text_score.h"

#include <gtest/gtest.h>

#include <string>

namespace pagiro::bench {
namespace {

TEST(TextScore, SpacesBetweenChineseCountsEachGapOnce) {
    const struct {
        const char* text;
        std::size_t spaces;
    } cases[] = {
        {"中文报纸", 0},
        {"中 文", 1},
        {"中   文 报", 2},     // a run of spaces is one gap
        {"第 1 版 and 2 中", 0},  // a digit or a Latin word on one side
        {"中\n文", 0},
        {"中文 ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(spacesBetweenChinese(c.text), c.spaces) << c.text;
}

TEST(TextScore, WordsComeFromLevelFiveRowsScaledToThePageImage) {
    // The first page is 858 x 715 points, so its boxes double; the second
    // fills 1716 x 1430; a third is beyond the pages asked for.
    const std::string tsv =
        "level\tpage_num\tpar_num\tblock_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
        "1\t1\t0\t0\t0\t0\t0\t0\t858\t715\t-1\t###PAGE###\n"
        "4\t1\t0\t0\t0\t0\t10\t10\t100\t20\t-1\t###LINE###\n"
        "5\t1\t0\t0\t0\t0\t10.5\t20\t100\t15\t96\t中 文\n"
        "5\t1\t0\t0\t0\t1\t200\t20\t10\t15\t96\t \n"
        "1\t2\t0\t0\t0\t0\t0\t0\t1716\t1430\t-1\t###PAGE###\n"
        "5\t2\t0\t0\t0\t0\t10\t20\t100\t15\t96\t字\n"
        "1\t3\t0\t0\t0\t0\t0\t0\t1716\t1430\t-1\t###PAGE###\n"
        "5\t3\t0\t0\t0\t0\t10\t20\t100\t15\t96\t多\n";
    const auto words = wordsFromTsv(tsv, 2, 1716, 1430);
    ASSERT_EQ(words.size(), 2u);
    ASSERT_EQ(words[0].size(), 1u);
    EXPECT_EQ(words[0][0].text, U"中文");
    EXPECT_DOUBLE_EQ(words[0][0].left, 21);
    EXPECT_DOUBLE_EQ(words[0][0].top, 40);
    EXPECT_DOUBLE_EQ(words[0][0].width, 200);
    EXPECT_DOUBLE_EQ(words[0][0].height, 30);
    ASSERT_EQ(words[1].size(), 1u);
    EXPECT_EQ(words[1][0].text, U"字");
    EXPECT_DOUBLE_EQ(words[1][0].left, 10);
}

TEST(TextScore, CharactersAreAlignedWithTheBlockTheyStandIn) {
    site::PageText drawn;
    drawn.blocks = {
        {site::BlockKind::headline, "标题文字", {0, 0, 400, 50}, {}},
        {site::BlockKind::body, "正文\n内容", {0, 100, 400, 100}, {}},
        {site::BlockKind::vertical, "竖排文字", {500, 0, 50, 300}, {}},
    };
    // The body's first line comes before the headline, one of whose
    // characters is misread; a word's characters stand side by side in its box.
    const std::vector<ReadWord> words = {
        {U"正文内", 0, 110, 300, 30},
        {U"标题又字", 0, 5, 400, 40},
        {U"容", 0, 160, 50, 30},
        {U"竖排", 505, 0, 40, 100},  // a column, in the vertical block: not counted
        {U"噪", 450, 250, 20, 20},    // where nothing was drawn
        {U"题内", 100, -25, 30, 200},  // a column over both blocks: one character in each, aligning with neither
    };
    Score score;
    addPage(score, words, drawn);
    EXPECT_EQ(score.drawn, 8u);
    EXPECT_EQ(score.read, 11u);
    EXPECT_EQ(score.outside, 1u);
    EXPECT_EQ(score.matched, 7u);
}

}  // namespace
}  // namespace pagiro::bench
