/*
 * Pins down the text helpers on text in a double-byte encoding, where a character's second byte
 * can look like ASCII, so a search, cut, split or replacement never begins inside a character.
 * find and findLast give 1-based positions and -1 for no match. Each table case names its inputs
 * when it fails.
 */
#include "web/text.h"

#include <gtest/gtest.h>

#include "support/gbk.h"

namespace pagiro {
namespace {

using test::gbk;

struct FindCase {
    Text text;
    Text sought;
    int start;
    bool ignoreCase;
    int expected;
};

// A start of 0 or below searches from the first character, and one past the end, as 7 in "abcabc",
// finds nothing. An empty sought text matches at 1 while the start lies within the text, but never
// in empty text.
TEST(TextFind, PositionsStartsCaseAndDoubleByteCharacters) {
    // B0 41 is one double-byte character whose second byte looks like 'A'.
    const FindCase cases[] = {
        {"abcabc", "c", 1, false, 3},
        {"abcabc", "c", 4, false, 6},
        {"abcabc", "c", 0, false, 3},
        {"abcabc", "c", -5, false, 3},
        {"abcabc", "c", 7, false, -1},
        {"abcabc", "x", 1, false, -1},
        {"abcabc", "BC", 1, false, -1},
        {"abcabc", "BC", 1, true, 2},
        {"", "a", 1, false, -1},
        {"abc", "", 1, false, 1},
        {"abc", "", 3, false, 1},
        {"abc", "", 4, false, -1},
        {"", "", 1, false, -1},
        {"\xB0" "A" "A", "A", 1, false, 3},      // never from the second byte
        {"\xB0" "A" "a", "a", 1, true, 3},       // second byte not folded either
        {"\xB0" "a", "\xB0" "A", 1, true, -1},   // a double-byte character compares exactly
        {"\xB0\xB1\xB2\xB3", "\xB1\xB2", 1, false, -1},
        {"\xB0\xB1" "x", "x", 2, false, 3},       // start inside a character moves past it
        {"ab\xD6\xD0" "cd", "cd", 1, false, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(c.text, c.sought, c.start, c.ignoreCase), c.expected)
            << "find('" << c.text << "', '" << c.sought << "', " << c.start << ", " << c.ignoreCase << ")";
    }
    // The short form finds the first "b" at 2, as a start of 1 does.
    EXPECT_EQ(find("abcabc", "b"), 2);
}

// findLast gives the start of the last match, so "aa" in "aaa" gives 2, and a ':' that is a
// character's second byte never counts.
TEST(TextFind, FindLastTakesTheLastWholeCharacterOccurrence) {
    EXPECT_EQ(findLast("a:b:c", ":"), 4);
    EXPECT_EQ(findLast("abc", ":"), -1);
    EXPECT_EQ(findLast("aXax", "X"), 2);
    EXPECT_EQ(findLast("\xB0:" ":", ":"), 3);
    EXPECT_EQ(findLast("\xB0:", ":"), -1);
    EXPECT_EQ(findLast("aaa", "aa"), 2);
}

// left and right give empty text for a count of 0 or less and the whole text for one past the
// length. mid takes a 1-based start, so mid("abcdef", 2, 3) is "bcd"; a start of 0 or past the end
// gives empty text, and 5 with 9 stops at the end with "ef".
TEST(TextCut, LeftRightMidLimits) {
    EXPECT_EQ(left("abc", 2), "ab");
    EXPECT_EQ(left("abc", 0), "");
    EXPECT_EQ(left("abc", -1), "");
    EXPECT_EQ(left("abc", 9), "abc");
    EXPECT_EQ(right("abc", 2), "bc");
    EXPECT_EQ(right("abc", -3), "");
    EXPECT_EQ(right("abc", 9), "abc");
    EXPECT_EQ(mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(mid("abcdef", 5, 9), "ef");
    EXPECT_EQ(mid("abcdef", 0, 2), "");
    EXPECT_EQ(mid("abcdef", 7, 2), "");
    EXPECT_EQ(mid("abcdef", 6, 1), "f");
    EXPECT_EQ(mid("abcdef", 2, 0), "");
}

// Tabs, carriage returns and line feeds are not spaces here, so trim keeps them and removeSpaces
// keeps the tab.
TEST(TextSpaces, AsciiAndFullWidthSpacesOnly) {
    const Text full = "\xA1\xA1";
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trim(full + " a" + full), "a");
    EXPECT_EQ(trim("\ta\r\n"), "\ta\r\n");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(full), "");
    // The bytes A1 A1 straddle two characters here (B0 A1, then A1): no space.
    EXPECT_EQ(trim("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
    EXPECT_EQ(trim("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
    EXPECT_EQ(removeSpaces("a b" + full + "c\t"), "abc\t");
    EXPECT_EQ(removeSpaces("\xB0\xA1\xA1x"), "\xB0\xA1\xA1x");
}

TEST(TextSplit, PiecesKeepInnerAndLeadingEmptiesButNoTrailingOne) {
    const std::pair<Text, TextList> cases[] = {
        {"a;b;", {"a", "b"}},
        {";a", {"", "a"}},
        {"a;;b", {"a", "", "b"}},
        {";", {""}},
        {"", {}},
        {"abc", {"abc"}},
        {"\xB0;x;y", {"\xB0;x", "y"}},  // B0 3B is one character, not a separator
    };
    for (const auto& [text, pieces] : cases) EXPECT_EQ(split(text, ";"), pieces) << text;
    EXPECT_EQ(split("a\r\nb\r\n\r\nc", "\r\n"), (TextList{"a", "b", "", "c"}));
}

// Each match resumes the search after it, so "aaa" with "aa" gives "ba". Case counts, and an empty
// target changes nothing.
TEST(TextReplace, LeftToRightWithoutOverlap) {
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replaceAll("xAx", "a", "b"), "xAx");
    EXPECT_EQ(replaceAll("abc", "", "z"), "abc");
    EXPECT_EQ(replaceAll("a.b.c", ".", ""), "abc");
    EXPECT_EQ(replaceAll("\xB0" "ab" "a", "a", "z"), "\xB0" "abz");  // B0 61 is one character
    EXPECT_EQ(replaceAll(gbk("#引号x#引号"), gbk("#引号"), "\""), "\"x\"");
}

// A second byte that looks like an upper-case letter, as the "A" after B0, keeps its case.
TEST(TextCase, ToLowerTouchesAsciiLettersOnly) {
    EXPECT_EQ(toLower("HTTP://X.Y/Ab"), "http://x.y/ab");
    EXPECT_EQ(toLower("\xB0" "AB"), "\xB0" "Ab");
}

TEST(TextInteger, LeadingSpaceSignAndFullWidthDigits) {
    const std::pair<Text, int> cases[] = {
        {"42", 42},
        {"  -17xyz", -17},
        {"+5", 5},
        {"\t\r\n 8", 8},
        {"x12", 0},
        {"", 0},
        {"-", 0},
        {"0012", 12},
        {"\xA3\xB1\xA3\xB2", 12},         // full-width 1 2
        {"\xA3\xAD\xA3\xB3", -3},         // full-width minus 3
        {"\xA1\xA1" "7", 7},              // full-width space
        {"99999999999", 2147483647},      // saturates instead of wrapping
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(toInteger(text), value) << text;
}

// Bytes to text stops at the first zero byte, and text to bytes adds no zero after the text.
TEST(TextBytes, TextStopsAtTheFirstZeroByte) {
    EXPECT_EQ(textFromBytes(Bytes{'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(textFromBytes(Bytes{}), "");
    EXPECT_EQ(bytesFromText("ab"), (Bytes{'a', 'b'}));
}

}  // namespace
}  // namespace pagiro
