/*
 * Checks the record-line text form. Fields are joined by tabs and each line ends in a line feed.
 * Tab, line feed, carriage return and percent are written as percent signs followed by upper-case
 * hex. Parsing must give back exactly the written lines. Any malformed or over-limit text yields
 * nullopt instead of a partial result.
 */
#include "base/record_lines.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

TEST(RecordLines, AnyFieldComesBackAsItWent) {
    const std::vector<RecordLine> lines{
        {"name", "要闻"},
        {"odd", "tab\there", "line\nfeed\r", "100%", ""},
        {""},
    };
    const std::string text = formatRecordLines(lines);
    // The empty one-field record becomes an empty line, and an empty last field leaves a trailing
    // tab.
    EXPECT_EQ(text, "name\t要闻\nodd\ttab%09here\tline%0Afeed%0D\t100%25\t\n\n");
    EXPECT_EQ(parseRecordLines(text), lines);
    EXPECT_EQ(parseRecordLines(""), std::vector<RecordLine>{});
}

TEST(RecordLines, ABrokenOrOversizedTextIsRefusedAsAWhole) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"cut off without a line feed", "a\tb"},
        {"a raw control character", "a\rb\n"},
        {"a short escape", "a%4\n"},
        {"an escape that is not hex", "a%G0\n"},
        {"lower-case hex, never written", "a%0a\n"},
        {"invalid UTF-8", "a\t\xff\n"},
        {"invalid UTF-8 made by an escape", "a%FF\n"},
        {"too many fields", "a\tb\tc\td\n"},
        {"too many lines", "a\nb\nc\n"},
        {"too many bytes", "abcdefghijklmnopqrstuvwxyz\n"},
    };
    const RecordLimits small{20, 2, 3};
    for (const Case& c : cases) EXPECT_EQ(parseRecordLines(c.text, small), std::nullopt) << c.what;
}

}  // namespace
}  // namespace pagiro
