/*
 * Round-trips a page and failures through answerFor and AnswerReader, then feeds the reader
 * answers that break the format or its limits. The read helper splits an answer into lines and
 * adds them one by one until the reader reports complete, so each check sees the reader's state
 * where it stopped. A broken answer must end as a failure with cause textNotRead and no text kept,
 * however much of it was well formed.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "text/answer.h"

namespace pagiro {
namespace {

// Every line of answer given to a new reader; the reader as it ended.
AnswerReader read(const std::string& answer) {
    AnswerReader reader;
    std::istringstream lines(answer);
    for (std::string line; std::getline(lines, line);) {
        // Lines after the one that completes the answer are never added, so nothing past done
        // reaches the reader here.
        if (reader.add(line) == AnswerReader::Step::complete) break;
    }
    return reader;
}

TEST(Answer, APageAndAFailureReadBackAsWritten) {
    const PageText page{{
        {{{{{"春耕", {10, 20, 60, 30}, 91}, {"Daily", {80, 20, 50, 30}, 47.6f}}, false}}},
        {{{{{"竖排", {300, 5, 30, 60}, 12}}, true}, {{{"文", {260, 5, 30, 30}, 100}}, true}}},
    }};
    AnswerReader reader = read(answerFor(page));
    EXPECT_EQ(reader.result(), std::nullopt);
    PageText expected = page;
    // 47.6 arrives as 48, a whole number; every other field must come back exactly as written.
    expected.blocks[0].lines[0].words[1].confidence = 48;  // whole numbers travel
    EXPECT_EQ(reader.text(), expected);

    const Failure failure{Cause::notAnImage, "/保存/A01 page.png"};
    EXPECT_EQ(read(answerFor(failure)).result(), failure);
    // What the program could not say cleanly still arrives as a failure.
    EXPECT_EQ(read(answerFor(Failure{Cause::textNotRead, "two\nlines"})).result(),
              (Failure{Cause::textNotRead, "two_lines"}));
    // Spaces and tabs inside a word come back as underscores: a b, a tab, then c reads as a_b_c.
    EXPECT_EQ(read(answerFor(PageText{{{{{{{"a b\tc", {0, 0, 1, 1}, 50}}}}}}})).text().blocks[0].lines[0].words[0].text,
              "a_b_c");
}

TEST(Answer, AnythingOutsideTheFormatOrItsLimitsIsABrokenAnswer) {
    const std::string line = "block\nline h\n";
    // Word cases start from block and line h, so each fails on the one thing it names. Most have
    // no done line, so they pass only if the bad line by itself marks the reader broken.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a word outside a line", "block\nword 1 1 1 1 1 字\ndone\n"},
        {"a line outside a block", "line h\ndone\n"},
        {"another kind of line", "block\nline x\ndone\n"},
        {"a negative left", line + "word -1 0 1 1 50 字\n"},
        {"a coordinate too large", line + "word 1000001 0 1 1 50 字\n"},
        {"a width of 0", line + "word 0 0 0 1 50 字\n"},
        {"a number with more after it", line + "word 0 0 1x 1 50 字\n"},
        {"a number too large for an int", line + "word 99999999999 0 1 1 50 字\n"},
        {"confidence over 100", line + "word 0 0 1 1 101 字\n"},
        {"a word without text", line + "word 0 0 1 1 50 \n"},
        {"too few fields", line + "word 0 0 1 1 50\n"},
        {"a space in a word", line + "word 0 0 1 1 50 a b\n"},
        {"a control character in a word", line + "word 0 0 1 1 50 a\x01\n"},
        {"broken UTF-8 in a word", line + "word 0 0 1 1 50 \xE6\x98\n"},
        {"a word too long", line + "word 0 0 1 1 50 " + std::string(AnswerReader::maxWordBytes + 1, 'a') + "\n"},
        {"a line too long", line + "word 0 0 1 1 50 a" + std::string(AnswerReader::maxLineBytes, ' ') + "\n"},
        {"a failure of no known cause", "failed explosion boom\n"},
        {"a failure without a cause", "failed\n"},
        {"done with more after it", "done now\n"},
        {"nothing at all", "\n"},
    };
    for (const auto& [what, answer] : cases) {
        const AnswerReader reader = read(answer);
        EXPECT_TRUE(reader.broken()) << what;
        // ASSERT ends this case at once, since the lines below dereference the result.
        ASSERT_TRUE(reader.result()) << what;
        EXPECT_EQ(reader.result()->cause, Cause::textNotRead) << what;
        EXPECT_TRUE(reader.text().blocks.empty()) << what;
    }

    AnswerReader done;
    // A line after done is refused: the reader keeps answering complete and turns broken.
    EXPECT_EQ(done.add("done"), AnswerReader::Step::complete);
    EXPECT_EQ(done.add("block"), AnswerReader::Step::complete);
    EXPECT_TRUE(done.broken());

    AnswerReader many;
    many.add("block");
    many.add("line h");
    // Exactly maxWords words are accepted, each answered with more; one word over the limit
    // completes the answer and marks it broken.
    for (std::size_t i = 0; i < AnswerReader::maxWords; ++i) {
        ASSERT_EQ(many.add("word 0 0 1 1 50 a"), AnswerReader::Step::more);
    }
    EXPECT_EQ(many.add("word 0 0 1 1 50 a"), AnswerReader::Step::complete);
    EXPECT_TRUE(many.broken());
}

}  // namespace
}  // namespace pagiro
