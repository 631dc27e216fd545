#include "web/charset.h"

#include <gtest/gtest.h>

#include "web/gbk_converter.h"

namespace pagiro {
namespace {

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Charset, BothPathsGiveCodePage936) {
    struct Case {
        std::string_view utf8;
        std::string_view gbk;
    };
    const Case cases[] = {
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},    // 中文
        {"plain ascii 123", "plain ascii 123"},
        {"", ""},
        {"\xE2\x82\xAC", "\x80"},                             // euro sign
        {"o(^\xE2\x96\xBD^)o", "o(^\xA8\x8C^)o"},             // white down-pointing triangle
        {"\xE3\x80\x80", "\xA1\xA1"},                         // ideographic space
        {"\xF0\x9F\x98\x80", "?"},                            // not in the code page
        {"a\xEF\xA4\xAC" "b", "a\xFD\x9C" "b"},               // U+F92C: a compatibility ideograph stays itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToGbk(toBytes(c.utf8)), toBytes(c.gbk)) << c.utf8;
        EXPECT_EQ(utf8TextToGbk(c.utf8), c.gbk) << c.utf8;
    }
}

TEST(Charset, CombiningAccentIsPrecomposedOnTheBytePath) {
    // e + U+0301 and a + U+0304 are é (A8 A6) and ā (A8 A1) in code page 936.
    EXPECT_EQ(utf8ToGbk(toBytes("e\xCC\x81 a\xCC\x84")), toBytes("\xA8\xA6 \xA8\xA1"));
    // Without a precomposed form the mark stays a separate, unmappable character.
    EXPECT_EQ(utf8ToGbk(toBytes("q\xCC\x81")), toBytes("q?"));
}

TEST(Charset, MalformedUtf8NeverStopsTheConversion) {
    EXPECT_EQ(utf8ToGbk(toBytes("a\xFF" "b\xE4\xB8" "c")), toBytes("a?b?c"));
    EXPECT_EQ(utf8ToWide(toBytes("a\xC3")), (Bytes{'a', 0, 0xFD, 0xFF}));
}

TEST(Charset, ZeroBytesSurviveTheBytePathButEndTheTextPath) {
    const Bytes input{'a', 0, 'b'};
    EXPECT_EQ(utf8ToGbk(input), input);
    EXPECT_EQ(utf8ToWide(input), (Bytes{'a', 0, 0, 0, 'b', 0}));
    EXPECT_EQ(utf8TextToGbk(std::string_view("a\0b", 3)), "a");
}

TEST(Charset, WideTextRoundTrips) {
    EXPECT_EQ(textToWide("\xE4\xB8\xAD" "a"), (Bytes{0x2D, 0x4E, 'a', 0, 0, 0}));
    EXPECT_EQ(textToWide(""), (Bytes{0, 0}));
    EXPECT_EQ(textToWide("\xD6\xD0", CodePage::gbk), (Bytes{0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(wideToText(Bytes{0x2D, 0x4E, 'a', 0, 0, 0, 'z', 0}), "\xD6\xD0" "a");  // stops at the zero unit
    EXPECT_EQ(wideToText(Bytes{0x2D, 0x4E, 0, 0}, CodePage::utf8), "\xE4\xB8\xAD");
    EXPECT_EQ(wideToText(Bytes{0x2D, 0x4E, 'a'}), "\xD6\xD0");  // a lone last byte is no unit
    EXPECT_EQ(wideToText(Bytes{}), "");
}

TEST(Charset, WindowAndFileSystemDirections) {
    EXPECT_EQ(gbkToUtf16("\xD6\xD0\xCE\xC4 1"), u"\u4E2D\u6587 1");
    EXPECT_EQ(utf16ToGbk(u"\u4E2D\u6587 1"), "\xD6\xD0\xCE\xC4 1");
    EXPECT_EQ(gbkToUtf8("\xD6\xD0\xCE\xC4"), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(utf16ToGbk(std::u16string(1, u'\xD800')), "?");  // unpaired surrogate
    EXPECT_EQ(gbkToUtf16("\x80"), u"\u20AC");
}

TEST(Charset, ConverterReportsTheByteOffsetOfEveryUnit) {
    // ASCII, a double-byte character, an invalid pair that still yields two
    // units, the euro byte, then the end.
    std::vector<std::int32_t> offsets;
    const std::u16string units = GbkConverter().toUtf16("ab\xD6\xD0\x81\x20\x80", &offsets);
    EXPECT_EQ(units, u"ab\u4E2D\uFFFD \u20AC");
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 1, 2, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace pagiro
