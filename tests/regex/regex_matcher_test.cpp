/*
 * Tests RegexMatcher, which compiles a pattern and runs it over a subject in execute, then answers
 * matchCount, matchText, subMatchText and replace from that one stored result. The flags after the
 * subject are, in order: case sensitive (off by default), multiline (on), global (on) and
 * quote-mark placeholder (off). Matches and groups count from 1, and any index outside the result
 * gives empty text with position -1. Positions are byte offsets in the double-byte text built by
 * gbk(). A failed execute returns false and clears the earlier result, and replace reuses the last
 * pattern and options.
 */
#include "regex/regex_matcher.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/gbk.h"
#include "support/section_script.h"

namespace pagiro {
namespace {

using test::gbk;
using test::sectionObject;
using test::sectionPattern;
using test::sectionScript;
using test::SectionValues;
using test::sectionValues;

// Trace over "pub=tsn&sect=A&pubdate=20240315&": greedy group 1 backs off to the only "&" that
// still leaves text before "pubdate=", so it gives "tsn". Lazy group 2 stops at the first digit
// followed by "&", so it gives "20240315".
const Text editionPattern = "pub=(.+)&.+pubdate=(.+?\\d)&";

// Expected values are indexed from 0 and groups from 1, hence k - 1; all seven groups of the one
// match are compared.
void expectSection(const RegexMatcher& matcher, int matchIndex, const SectionValues& expected) {
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(matcher.subMatchText(matchIndex, k), expected[static_cast<std::size_t>(k - 1)])
            << "match " << matchIndex << ", group " << k;
    }
}

// Collects every match in result order, from 1 up to matchCount.
std::vector<Text> allMatches(const RegexMatcher& matcher) {
    std::vector<Text> texts;
    for (int i = 1; i <= matcher.matchCount(); ++i) texts.push_back(matcher.matchText(i));
    return texts;
}

// ---------------------------------------------------------------------------
// Results, indexes and neutral values

TEST(RegexMatcherTest, NothingBeforeTheFirstExecute) {
    RegexMatcher matcher;
    EXPECT_EQ(matcher.matchCount(), 0);
    EXPECT_EQ(matcher.subMatchCount(), 0);
    EXPECT_EQ(matcher.getPattern(), "");
    EXPECT_EQ(matcher.matchText(1), "");
    EXPECT_EQ(matcher.replace("x"), "");
    // Preset to a value no call returns, so the check proves subMatchText writes -1 rather than
    // leaving the variable alone.
    int position = 99;
    EXPECT_EQ(matcher.subMatchText(1, 1, position), "");
    EXPECT_EQ(position, -1);
}

TEST(RegexMatcherTest, NoMatchIsSuccessWithNothingToRead) {
    RegexMatcher matcher;
    EXPECT_TRUE(matcher.execute("pub=(.+)&", "<html>no edition here</html>"));
    EXPECT_EQ(matcher.matchCount(), 0);
    EXPECT_EQ(matcher.subMatchCount(), 0);  // the pattern has a group, but no match reports it
    EXPECT_EQ(matcher.matchText(1), "");
    int position = 99;
    EXPECT_EQ(matcher.subMatchText(1, 1, position), "");
    EXPECT_EQ(position, -1);
}

TEST(RegexMatcherTest, InvalidPatternFailsQuietlyAndDropsTheEarlierResult) {
    // None of these compile, the duplicate group name included; a successful execute runs first so
    // each pass can see the earlier result dropped.
    for (const Text pattern : {"(abc", "abc)", "[a-", "*a", "a{2,1}", "\\", "(?<n>a)(?<n>b)"}) {
        SCOPED_TRACE(pattern);
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.execute("(b)", "abc"));
        ASSERT_EQ(matcher.matchCount(), 1);

        EXPECT_FALSE(matcher.execute(pattern, "abc (abc) abc"));
        EXPECT_EQ(matcher.matchCount(), 0);
        EXPECT_EQ(matcher.subMatchCount(), 0);
        EXPECT_EQ(matcher.matchText(1), "");
        EXPECT_EQ(matcher.subMatchText(1, 1), "");
        // The failed pattern is still reported as the current one.
        EXPECT_EQ(matcher.getPattern(), pattern);
        EXPECT_EQ(matcher.replace("x"), "");
    }
}

TEST(RegexMatcherTest, IndexesOutsideTheResultGiveEmptyText) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute("(\\w)(\\d)", "a1 b2"));
    ASSERT_EQ(matcher.matchCount(), 2);
    ASSERT_EQ(matcher.subMatchCount(), 2);
    EXPECT_EQ(matcher.matchText(2), "b2");
    EXPECT_EQ(matcher.subMatchText(2, 2), "2");

    struct Case {
        int match;
        int group;
    };
    // The extremes of int must give empty text and -1 like any other out-of-range index, not a
    // read outside the result.
    for (const Case c : {Case{0, 1}, Case{-1, 1}, Case{3, 1}, Case{1, 0}, Case{1, -1}, Case{1, 3},
                         Case{INT32_MIN, 1}, Case{1, INT32_MAX}}) {
        SCOPED_TRACE(testing::Message() << c.match << ", " << c.group);
        int position = 99;
        EXPECT_EQ(matcher.subMatchText(c.match, c.group, position), "");
        EXPECT_EQ(position, -1);
        EXPECT_EQ(matcher.subMatchText(c.match, c.group), "");
    }
    for (const int index : {0, -1, 3, INT32_MAX}) {
        int position = 99;
        EXPECT_EQ(matcher.matchText(index, position), "");
        EXPECT_EQ(position, -1);
    }
}

TEST(RegexMatcherTest, GroupThatTookNoPartIsEmptyWithoutPosition) {
    RegexMatcher matcher;
    // In "zab" the match "ab" starts at byte 1, so group 2 ("b") is at byte 2, and groups 1 and 3
    // took no part.
    ASSERT_TRUE(matcher.execute("a(x)?(b)(y)?", "zab"));
    ASSERT_EQ(matcher.matchCount(), 1);
    EXPECT_EQ(matcher.subMatchCount(), 3);
    int position = 99;
    EXPECT_EQ(matcher.subMatchText(1, 1, position), "");
    EXPECT_EQ(position, -1);
    EXPECT_EQ(matcher.subMatchText(1, 2, position), "b");
    EXPECT_EQ(position, 2);
    // A trailing group that took no part is still a group of the pattern.
    EXPECT_EQ(matcher.subMatchText(1, 3, position), "");
    EXPECT_EQ(position, -1);
}

TEST(RegexMatcherTest, LaterExecuteReplacesEverything) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute("(a)(b)(c)", "abc abc abc"));
    ASSERT_EQ(matcher.matchCount(), 3);
    // The new subject starts with one double-byte character, so x is at byte 2 and y at byte 3.
    ASSERT_TRUE(matcher.execute("x(y)", gbk("中xy")));
    EXPECT_EQ(matcher.matchCount(), 1);
    EXPECT_EQ(matcher.subMatchCount(), 1);
    // Group 2 and match 2 existed only in the earlier result and must now read as empty.
    EXPECT_EQ(matcher.subMatchText(1, 2), "");
    EXPECT_EQ(matcher.subMatchText(2, 1), "");
    int position = 0;
    EXPECT_EQ(matcher.subMatchText(1, 1, position), "y");
    EXPECT_EQ(position, 3);  // positions follow the new subject, not a table left from the old one
    EXPECT_EQ(matcher.getPattern(), "x(y)");
}

// ---------------------------------------------------------------------------
// Options

TEST(RegexMatcherTest, DotStopsAtLineFeedOnly) {
    RegexMatcher matcher;
    // "." takes the "\r" of a "\r\n" ending, so the second line comes back as "cd\r".
    ASSERT_TRUE(matcher.execute("(.+)", "ab\ncd\r\nef"));
    EXPECT_EQ(allMatches(matcher), (std::vector<Text>{"ab", "cd\r", "ef"}));

    ASSERT_TRUE(matcher.execute("a.b", "a\nb"));
    EXPECT_EQ(matcher.matchCount(), 0);
    // Not even with multiline off: "." never crosses a line feed.
    ASSERT_TRUE(matcher.execute("a.b", "a\nb", false, false));
    EXPECT_EQ(matcher.matchCount(), 0);
}

TEST(RegexMatcherTest, LetterCaseIgnoredUnlessAskedFor) {
    struct Case {
        Text pattern;
        Text subject;
        bool caseSensitive;
        int expected;
    };
    // Case folding covers character classes and the ASCII letter after double-byte characters.
    const std::vector<Case> cases = {
        {"PUB=tsn", "pub=TSN", false, 1},
        {"PUB=tsn", "pub=TSN", true, 0},
        {"pub=tsn", "pub=tsn", true, 1},
        {"[a-c]+", "ABC", false, 1},
        {"[a-c]+", "ABC", true, 0},
        {gbk("要闻a"), gbk("要闻A"), false, 1},
        {gbk("要闻a"), gbk("要闻A"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " / " + c.subject);
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.execute(c.pattern, c.subject, c.caseSensitive));
        EXPECT_EQ(matcher.matchCount(), c.expected);
    }
}

TEST(RegexMatcherTest, MultilineAnchorsAndGlobal) {
    RegexMatcher matcher;
    const Text subject = "a1\nb2\nc3";
    // Multiline is on by default, so ^ and $ hold at every line start and end. With it off, ^
    // holds only at the subject's start and $ only at its end, so "^\w\d$" cannot span
    // "a1\nb2\nc3".
    ASSERT_TRUE(matcher.execute("^\\w\\d$", subject));
    EXPECT_EQ(allMatches(matcher), (std::vector<Text>{"a1", "b2", "c3"}));

    ASSERT_TRUE(matcher.execute("^\\w\\d$", subject, false, false));
    EXPECT_EQ(matcher.matchCount(), 0);
    ASSERT_TRUE(matcher.execute("^\\w\\d", subject, false, false));
    EXPECT_EQ(allMatches(matcher), (std::vector<Text>{"a1"}));

    // Global off keeps only the first match, and its groups can still be read.
    ASSERT_TRUE(matcher.execute("\\w(\\d)", subject, false, true, false));
    EXPECT_EQ(allMatches(matcher), (std::vector<Text>{"a1"}));
    EXPECT_EQ(matcher.subMatchText(1, 1), "1");
}

TEST(RegexMatcherTest, EmptyMatchesNeitherLoopNorSkip) {
    struct Case {
        Text pattern;
        Text subject;
        std::vector<Text> texts;
        std::vector<int> positions;
    };
    // "x*" over "axxb": an empty match at 0, then "xx" at 1, an empty match at 3 where "xx" ended,
    // and a last one at the end, 4. "$" with multiline holds before the "\n" (1) and at the end
    // (3).
    const std::vector<Case> cases = {
        {"x*", "axxb", {"", "xx", "", ""}, {0, 1, 3, 4}},
        {"", "ab", {"", "", ""}, {0, 1, 2}},
        {"", "", {""}, {0}},
        // After an empty match one step is one character: two bytes for a double-byte one.
        {"", gbk("中a"), {"", "", ""}, {0, 2, 3}},
        {"$", "a\nb", {"", ""}, {1, 3}},
        {"\\b", "ab cd", {"", "", "", ""}, {0, 2, 3, 5}},
        // A non-empty match may start where an empty one was found.
        {"a??", "aa", {"", "a", "", "a", ""}, {0, 0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("/" + c.pattern + "/ over '" + c.subject + "'");
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.execute(c.pattern, c.subject));
        EXPECT_EQ(allMatches(matcher), c.texts);
        std::vector<int> positions;
        // The position comes from the out-parameter of matchText, in bytes.
        for (int i = 1; i <= matcher.matchCount(); ++i) {
            int position = -1;
            matcher.matchText(i, position);
            positions.push_back(position);
        }
        EXPECT_EQ(positions, c.positions);
    }
}

TEST(RegexMatcherTest, QuoteMarkPlaceholderOnlyWhenAsked) {
    const Text placeholder = gbk("#引号");
    // Pinned to its exact bytes, so the test fails if the helper encodes it in any other way.
    ASSERT_EQ(placeholder, "#\xD2\xFD\xBA\xC5");
    const Text pattern = "nextPagePreloadImageURL = " + placeholder + "(.+)" + placeholder;
    const Text page = "var a = 1;\nvar nextPagePreloadImageURL = \"/tiles/tsn/20240315/A01/\";\n";

    RegexMatcher matcher;
    // With the sixth flag on, every placeholder becomes a double quote before compiling, and
    // getPattern reports the rewritten pattern.
    ASSERT_TRUE(matcher.execute(pattern, page, false, true, true, true));
    EXPECT_EQ(matcher.getPattern(), "nextPagePreloadImageURL = \"(.+)\"");
    ASSERT_EQ(matcher.matchCount(), 1);
    EXPECT_EQ(matcher.subMatchText(1, 1), "/tiles/tsn/20240315/A01/");

    // By default the placeholder stays literal, the pattern is reported unchanged, and the page
    // has no match.
    ASSERT_TRUE(matcher.execute(pattern, page));
    EXPECT_EQ(matcher.getPattern(), pattern);
    EXPECT_EQ(matcher.matchCount(), 0);

    // Left alone, the placeholder is matched as written.
    ASSERT_TRUE(matcher.execute(pattern, "nextPagePreloadImageURL = " + placeholder + "x" + placeholder));
    EXPECT_EQ(matcher.subMatchText(1, 1), "x");
}

// ---------------------------------------------------------------------------
// Positions: byte offsets in the system text

TEST(RegexMatcherTest, PositionIsTheByteOffsetAfterDoubleByteCharacters) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute("x(y)z", "ab" + gbk("中") + "xyz"));
    int position = 0;
    EXPECT_EQ(matcher.matchText(1, position), "xyz");
    // "ab" is two bytes and the double-byte character two more, so "xyz" starts at byte 4 and
    // group 1 at byte 5.
    EXPECT_EQ(position, 4);
    EXPECT_EQ(matcher.subMatchText(1, 1, position), "y");
    EXPECT_EQ(position, 5);
}

TEST(RegexMatcherTest, PositionIsExactWhenTheSameTextComesEarlier) {
    // The match is the second "ab": a search for its text from its character
    // index would land on the first one.
    const Text subject = gbk("中中") + "abab";
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute("(ab)$", subject));
    int position = 0;
    EXPECT_EQ(matcher.matchText(1, position), "ab");
    // The two double-byte characters take bytes 0 to 3, the first "ab" is at 4 and the second at
    // 6.
    EXPECT_EQ(position, 6);
    EXPECT_EQ(matcher.subMatchText(1, 1, position), "ab");
    EXPECT_EQ(position, 6);

    // Chinese text comes back as system text, found where it is.
    ASSERT_TRUE(matcher.execute(gbk("(新闻)"), gbk("新闻要闻a新闻")));
    ASSERT_EQ(matcher.matchCount(), 2);
    EXPECT_EQ(matcher.subMatchText(2, 1, position), gbk("新闻"));
    // Four bytes for the first word, four for the next, one for "a": the second match starts at
    // byte 9.
    EXPECT_EQ(position, 9);
}

// ---------------------------------------------------------------------------
// The catalogue's patterns

TEST(RegexMatcherEditionTest, ViewerPageGivesCodeAndDate) {
    const Text page = gbk(
        "<html>\n<head><meta charset=\"gb2312\"><title>电子版</title></head>\n<body>\n"
        "<form action=\"/cgi-bin/view.cgi?pub=tsn\" method=\"get\"></form>\n"
        "<a href=\"/cgi-bin/viewnews/viewnews.cgi?pub=tsn&sect=A&pubdate=20240315&page1=A0101\">第A01版：要闻</a>\n"
        "<a href=\"/cgi-bin/viewnews/viewnews.cgi?pub=tsn&sect=B&pubdate=20240315&page1=B0101\">第B01版：体育</a>\n"
        "</body>\n</html>\n");
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute(editionPattern, page));
    ASSERT_GE(matcher.matchCount(), 1);
    EXPECT_EQ(matcher.subMatchText(1, 1), "tsn");
    EXPECT_EQ(matcher.subMatchText(1, 2), "20240315");

    // With no "pubdate=" on the line there is no match, so match 1's groups read as empty.
    ASSERT_TRUE(matcher.execute(editionPattern, gbk("<html>只有 pub=tsn&sect=A</html>")));
    EXPECT_EQ(matcher.subMatchText(1, 1), "");
    EXPECT_EQ(matcher.subMatchText(1, 2), "");
}

TEST(RegexMatcherSectionTest, OneMatchPerSectionWithSevenValues) {
    const Text pattern = sectionPattern();
    // The length is pinned so any change to the shared pattern shows up here first.
    ASSERT_EQ(pattern.size(), 184u);

    constexpr int sections = 11;
    Text script = sectionScript(sections);
    // Objects written any other way are not sections.
    script += "        {\n        \"grpi\":\"99\",\n        \"gcode\":\"Z\",\n        },\n";
    script += "        {\"grpi\":\"98\", \"gcode\":\"Y\", \"gname\":\"x\"},\n";
    // A value holding a quote and a comma is taken whole, up to the last pair on its line.
    SectionValues odd = sectionValues(12);
    odd[2] = gbk("引\",号");
    odd[6] = "1\",\"note\":\"x";
    script += sectionObject(odd);

    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute(pattern, script));
    // Eleven ordinary sections plus the odd one; the two objects written differently add no match.
    ASSERT_EQ(matcher.matchCount(), sections + 1);
    EXPECT_EQ(matcher.subMatchCount(), 7);
    for (int i = 1; i <= sections; ++i) {
        // Every group of an ordinary section must have matched something.
        for (int k = 1; k <= 7; ++k) EXPECT_NE(matcher.subMatchText(i, k), "") << i << ", " << k;
        expectSection(matcher, i, sectionValues(i));
    }
    expectSection(matcher, sections + 1, odd);
}

TEST(RegexMatcherSectionTest, FiveMegabyteScriptOfTwentyThousandSections) {
    constexpr int sections = 20'000;
    const Text script = sectionScript(sections);
    ASSERT_GE(script.size(), 5'000'000u);

    RegexMatcher matcher;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(matcher.execute(sectionPattern(), script));
    // A fraction of a second normally; a loop that rescans the subject for
    // every match (a UTF check per call, say) takes minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_EQ(matcher.matchCount(), sections);
    // Spot checks at both ends and in the middle catch matches lost or shifted partway through.
    for (const int i : {1, 2, 9'999, 19'999, 20'000}) expectSection(matcher, i, sectionValues(i));

    int position = 0;
    EXPECT_EQ(matcher.subMatchText(sections, 3, position), sectionValues(sections)[2]);
    // Group 3 is the value after the last "gname" key; adding 9, the length of the quoted key with
    // its colon and opening quote, gives the byte where the value begins.
    EXPECT_EQ(static_cast<std::size_t>(position), script.rfind("\"gname\":\"") + 9);
}

TEST(RegexMatcherLimitTest, HostileSubjectsGiveUpInsteadOfHanging) {
    // A good line, then one long line of "pub=&" and no "pubdate=": tried
    // without bounds, the first start position on it alone backtracks through
    // the rest of the line for every "&" in it; that takes minutes with JIT and
    // days without. The match found before must not pass for the whole list.
    Text backtracking = "pub=tsn&sect=A&pubdate=20240315&\n<a href=\"view.cgi?";
    for (int i = 0; i < 100'000; ++i) backtracking += "pub=&";
    backtracking += "\">";
    // Every repetition of the group leaves a place to come back to: 1M of them
    // would need far more stack or heap than a match may take.
    const Text nesting = Text(1'000'000, 'a') + "x";

    struct Case {
        Text pattern;
        // Held by reference: both subjects are locals that outlive the loop, so nothing is copied
        // per case.
        const Text& subject;
    };
    for (const Case& c : {Case{editionPattern, backtracking}, Case{"^(a|b)*$", nesting}}) {
        SCOPED_TRACE(c.pattern);
        RegexMatcher matcher;
        const auto started = std::chrono::steady_clock::now();
        // Hitting a limit makes execute return false, and the match found on the good line is
        // dropped with the rest.
        EXPECT_FALSE(matcher.execute(c.pattern, c.subject));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(matcher.matchCount(), 0);
        EXPECT_EQ(matcher.matchText(1), "");
        EXPECT_EQ(matcher.replace("x"), "");

        // The matcher is still good for the next subject.
        EXPECT_TRUE(matcher.execute(editionPattern, "pub=tsn&sect=A&pubdate=20240315&"));
        EXPECT_EQ(matcher.subMatchText(1, 2), "20240315");
    }
}

// ---------------------------------------------------------------------------
// Replace

TEST(RegexMatcherTest, ReplaceUsesTheLastPatternAndOptions) {
    struct Case {
        Text pattern;
        Text subject;
        bool global;
        Text replacement;
        Text expected;
    };
    // "$2@$1" swaps the groups, global off replaces only the first match, and "$0" is the whole
    // match. "x*" over "ab" matches empty at 0, 1 and 2, giving "-a-b-". A group that took no part
    // inserts nothing, and "$$" is one dollar sign. An unclosed brace, a group the pattern lacks
    // or a lone "$" give empty text rather than a partial result.
    const std::vector<Case> cases = {
        {"(\\w+)@(\\w+)", "a@b, c@d", true, "$2@$1", "b@a, d@c"},
        {"(\\w+)@(\\w+)", "a@b, c@d", false, "$2@$1", "b@a, c@d"},
        {"PUB", "pub Pub", true, "[$0]", "[pub] [Pub]"},
        {"x*", "ab", true, "-", "-a-b-"},
        {"a(x)?", "ab", true, "<$1>", "<>b"},
        {gbk("要(闻)"), gbk("今日要闻，要闻"), true, gbk("新$1"), gbk("今日新闻，新闻")},
        {"b", "abc", true, "$$", "a$c"},
        // Replacements that grow the text well past the subject.
        {"(.)", "abc", true, Text(100, 'z') + "$1", Text(100, 'z') + "a" + Text(100, 'z') + "b" + Text(100, 'z') + "c"},
        {"q", "abc", true, "x", "abc"},
        // Faulty replacements: empty text.
        {"(b)", "abc", true, "${1", ""},
        {"(b)", "abc", true, "$9", ""},
        {"(b)", "abc", true, "$", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("/" + c.pattern + "/ over '" + c.subject + "' by '" + c.replacement + "'");
        RegexMatcher matcher;
        // The third argument is false, so matching ignores case and "PUB" finds both "pub" and
        // "Pub".
        ASSERT_TRUE(matcher.execute(c.pattern, c.subject, false, true, c.global));
        EXPECT_EQ(matcher.replace(c.replacement), c.expected);
    }
}

}  // namespace
}  // namespace pagiro
