/*
 * Table tests for textBetween, which returns what lies between a start and an end marker,
 * searching from a given position with or without case, and for headerValue, which returns the
 * trimmed text after the first colon of a header line. The first row, with markers built by gbk,
 * shows "#引号" in a marker matching the double quote in the text: a="1"; gives 1.
 */
#include "web/fields.h"

#include <gtest/gtest.h>

#include "support/gbk.h"

namespace pagiro {
namespace {

using test::gbk;

TEST(TextBetween, MarkersCaseAndPlaceholder) {
    struct Case {
        Text text, start, end;
        // Where the search begins: with 3 the first "[1]" is skipped, so the markers close around
        // 2.
        int startPos;
        // With false, "http/1.1 " matches "HTTP/1.1 " and gives 301; with true the same row finds
        // nothing and gives empty text.
        bool caseSensitive;
        Text expected;
    };
    const Case cases[] = {
        {"a=\"1\";", gbk("=#引号"), gbk("#引号"), 0, false, "1"},
        {"HTTP/1.1 301 Moved Permanently", "http/1.1 ", " moved", 0, false, "301"},
        {"HTTP/1.1 301 Moved Permanently", "http/1.1 ", " moved", 0, true, ""},
        {"<a><b>", "<a>", "<b>", 0, false, ""},        // markers side by side
        {"<a>x", "<a>", "<b>", 0, false, ""},          // end marker missing
        {"x<b>", "<a>", "<b>", 0, false, ""},          // start marker missing
        {"<a>x<b>", "<a>", "", 0, false, ""},          // empty end marker
        {"abc;def", "", ";", 0, false, "abc"},          // empty start marker: from the beginning
        {"<b>1<a>2<b>", "<a>", "<b>", 0, false, "2"},  // end sought only after the start
        {"[1][2]", "[", "]", 3, false, "2"},
    };
    // A failing row reports its text and both markers.
    for (const auto& c : cases) {
        EXPECT_EQ(textBetween(c.text, c.start, c.end, c.startPos, c.caseSensitive), c.expected)
            << c.text << " | " << c.start << " | " << c.end;
    }
}

TEST(HeaderValue, AfterTheFirstColonTrimmed) {
    // A line without a colon has no value.
    EXPECT_EQ(headerValue("no colon here"), "");
    // Spaces on both sides of the value are trimmed.
    EXPECT_EQ(headerValue("Name:  value  "), "value");
    EXPECT_EQ(headerValue("Location: http://h/x"), "http://h/x");
    EXPECT_EQ(headerValue("Empty:"), "");
}

}  // namespace
}  // namespace pagiro
