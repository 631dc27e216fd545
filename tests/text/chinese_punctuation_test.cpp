/*
 * Checks that widenPunctuation turns ASCII colons, parentheses, question and exclamation marks
 * into full-width ones only where they follow a Chinese character. Digits, a comma after a percent
 * sign, an e-mail address and text that is already full-width stay as they are.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/chinese_punctuation.h"

namespace pagiro {
namespace {

TEST(ChinesePunctuation, AsciiLookAlikesAfterChineseBecomeFullWidthAndNowhereElse) {
    struct Case {
        std::vector<std::string> words;
        std::string expected;  // the words joined by "|"
    };
    const std::vector<Case> cases = {
        {{"订阅热线:11185"}, "订阅热线：11185"},
        {{"电话", ":010-6520", "1234;"}, "电话|：010-6520|1234;"},
        {{"同比增长5.2%,", "其中"}, "同比增长5.2%,|其中"},
        {{"新华社(记者)"}, "新华社（记者）"},
        {{"真的?好!"}, "真的？好！"},
        {{"5,000", "reader@sample.example"}, "5,000|reader@sample.example"},
        {{"订价：360元"}, "订价：360元"},
        {{""}, ""},
    };
    for (const Case& c : cases) {
        TextLine line;
        for (const std::string& word : c.words) line.words.push_back({word, {0, 0, 10, 10}, 90});
        widenPunctuation(line);
        std::string joined;
        // Words are joined with | so the second case shows up in the string. There the colon
        // opening a word is widened because the word before it ends in a Chinese character.
        for (std::size_t w = 0; w < line.words.size(); ++w) joined += (w > 0 ? "|" : "") + line.words[w].text;
        EXPECT_EQ(joined, c.expected) << c.words.front();
    }
}

}  // namespace
}  // namespace pagiro
