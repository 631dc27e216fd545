/*
 * Checks the text helpers on byte strings holding UTF-8. trailingNumber reads the ASCII digit run
 * at the end of a text as an int. trim strips ASCII white space and U+3000. The ASCII case
 * functions leave all other letters alone. cutToBytes shortens text to a byte limit without
 * splitting a character. isValidUtf8 rejects ill-formed sequences.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagiro {
namespace {

TEST(TrailingNumber, TheWholeDigitRunThatEndsTheText) {
    const struct {
        std::string_view text;
        std::optional<int> number;
    } cases[] = {
        {"A001", 1},
        {"A100", 100},  // not the last digit alone
        {"A0108", 108},
        {"E-3", 3},
        {"12", 12},
        {"0", 0},
        {"2147483647", 2147483647},
        {"A2147483648", std::nullopt},  // does not fit an int
        {"A99999999999999999999", std::nullopt},
        {"A000000000000000000001", 1},
        {"A", std::nullopt},
        {"12A", std::nullopt},
        {"", std::nullopt},
        {"第3版", std::nullopt},
        {"版３", std::nullopt},  // a full-width digit is not an ASCII digit
    };
    // Leading zeros do not count against the int range: a long run of zeros ending in 1 still
    // gives 1, while any value above 2147483647 gives nullopt.
    for (const auto& c : cases) EXPECT_EQ(trailingNumber(c.text), c.number) << c.text;
}

TEST(Trim, AsciiWhiteSpaceAndTheFullWidthSpace) {
    EXPECT_EQ(trim(" \t\r\n 要闻\u3000 "), "要闻");
    EXPECT_EQ(trim("\u3000\u3000"), "");
    EXPECT_EQ(trim("a b"), "a b");
    // The bytes of U+3000 inside another character are not a space.
    EXPECT_EQ(trim("\xE3\x80"), "\xE3\x80");
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(toLowerAscii("ABC要闻Ä"), "abc要闻Ä");
    EXPECT_TRUE(equalsIgnoringAsciiCase("Content-Type", "content-type"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("Ä", "ä"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("ab", "abc"));
}

TEST(Utf8, CutsOnCharacterBoundariesAndKnowsWellFormedText) {
    const std::string name = "经济a";  // 3 + 3 + 1 bytes
    EXPECT_EQ(cutToBytes(name, 7), name);
    EXPECT_EQ(cutToBytes(name, 6), "经济");
    EXPECT_EQ(cutToBytes(name, 5), "经");
    // A limit of 2 cannot hold the first three-byte character, so nothing at all is kept.
    EXPECT_EQ(cutToBytes(name, 2), "");
    EXPECT_EQ(cutToBytes("\xF0\x9F\x98\x80x", 3), "");  // a four-byte character stays whole

    EXPECT_TRUE(isValidUtf8("经济 ok \xF0\x9F\x98\x80"));
    EXPECT_TRUE(isValidUtf8(""));
    // Each bad string is checked on its own and printed when it is accepted, so every missing
    // check shows up as a separate failure.
    for (const std::string_view bad : {"\x80", "a\xE7\xBB", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        EXPECT_FALSE(isValidUtf8(bad)) << testing::PrintToString(std::string(bad));
    }
}

}  // namespace
}  // namespace pagiro
