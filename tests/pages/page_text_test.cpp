/*
 * Checks that plainText turns recognised words into reader-style text and that page text files are
 * written through a .tmp file, never replace an existing file, and are read back under a size
 * limit. Each case builds a PageText from the line helper below and compares the result with an
 * exact string, naming the case on failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"
#include "pages/page_text.h"

namespace pagiro::test {
namespace {

// Builds one line whose words sit in 20 by 20 boxes stepped 30 pixels apart, at left 0, 30, 60 and
// so on, each with confidence 90.
TextLine line(std::vector<std::string> words, bool vertical = false) {
    TextLine made;
    made.vertical = vertical;
    int left = 0;
    // The words vector is this function's own copy, so each string can be moved into its word.
    for (std::string& word : words) {
        made.words.push_back({std::move(word), {left, 0, 20, 20}, 90});
        left += 30;
    }
    return made;
}

TEST(PlainText, JoinsWordsLinesAndBlocksAsAReaderCopiesThem) {
    struct Case {
        const char* what;
        PageText page;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, ""},
        {"Chinese words run together", {{{{line({"春耕", "时节", "。"})}}}}, "春耕时节。\n"},
        {"Latin words keep one space", {{{{line({"Xinhua", "News", "2026"})}}}}, "Xinhua News 2026\n"},
        {"no space beside a Chinese character, either side",
         {{{{line({"记者", "Li", "Ming", "报道", "3", "月", "A1", "版"})}}}},
         "记者Li Ming报道3月A1版\n"},
        {"full-width punctuation and kana count as CJK", {{{{line({"（", "新华社", "）", "AI", "：", "ひらがな"})}}}},
         "（新华社）AI：ひらがな\n"},
        {"an extension B character counts as CJK", {{{{line({"𠀀", "字"})}}}}, "𠀀字\n"},
        {"lines by a newline, blocks by a blank line, vertical lines alike",
         {{{{line({"第一", "行"}), line({"第二行"})}}, {{line({"竖", "排"}, true)}}}},
         "第一行\n第二行\n\n竖排\n"},
        {"empty blocks and lines make no blank lines", {{{}, {{line({}), line({"正文"})}}, {}, {{line({"下"})}}}},
         "正文\n\n下\n"},
        {"a broken UTF-8 sequence is kept and spaced as Latin", {{{{line({"a\xE6", "b"})}}}}, "a\xE6 b\n"},
    };
    // The case's description is streamed into the failure message, so a mismatch names which rule
    // broke.
    for (const Case& c : cases) EXPECT_EQ(plainText(c.page), c.expected) << c.what;
}

TEST(PageTextFile, WrittenThroughTmpNeverReplacingAndReadBack) {
    ScratchFolder folder;
    const auto file = folder.file("A01.txt");
    const PageText page{{{{line({"春耕", "开始"}), line({"Beijing", "Daily"})}}}};

    // A nullopt result means success; any Failure would make the later checks meaningless, so the
    // test stops here.
    ASSERT_EQ(writePageText(page, file), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder.file("A01.txt.tmp")));
    std::string text;
    ASSERT_EQ(readPageText(file, text), std::nullopt);
    EXPECT_EQ(text, "春耕开始\nBeijing Daily\n");

    // A second write to the same path must fail with renameRefused, and the read that follows
    // shows the first text is still there.
    const auto again = writePageText(PageText{{{{line({"别的"})}}}}, file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cause, Cause::renameRefused);
    ASSERT_EQ(readPageText(file, text), std::nullopt);
    EXPECT_EQ(text, "春耕开始\nBeijing Daily\n");

    // The limit of 5 bytes is below the file's size, so the read fails with tooLarge and leaves
    // the output string empty rather than partly filled.
    const auto tooLarge = readPageText(file, text, 5);
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->cause, Cause::tooLarge);
    EXPECT_TRUE(text.empty());
    // A missing file yields a Failure, which converts to true.
    EXPECT_TRUE(readPageText(folder.file("none.txt"), text));
}

}  // namespace
}  // namespace pagiro::test
