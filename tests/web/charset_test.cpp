#include "web/charset.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

// 中文 in UTF-8 and in code page 936.
constexpr std::string_view zhongwen = "\xE4\xB8\xAD\xE6\x96\x87";
constexpr std::string_view zhongwenGbk = "\xD6\xD0\xCE\xC4";

TEST(Charset, DeclaredByTheHeaderElseByAMetaTagNearTheStart) {
    struct Case {
        std::string_view contentType;
        std::string body;
        std::string_view charset;
    };
    const Case cases[] = {
        {"text/html; charset=GBK", "<meta charset=\"utf-8\">", "gbk"},
        {"text/html;Charset = \"gb2312\"", "", "gb2312"},
        {"application/javascript; charset='UTF-8'; x=1", "", "utf-8"},
        {"text/html", "<html><head><meta charset=\"GB2312\"></head>", "gb2312"},
        {"", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gbk\">", "gbk"},
        {"", "<meta name=\"charset-note\" content=\"x\"><meta charset=gb18030>", "gb18030"},
        {"", "<p>charset=gbk outside a meta tag</p>", ""},
        {"", std::string(1024, ' ') + "<meta charset=\"gbk\">", ""},  // too far into the body
        {"text/plain", "plain", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(declaredCharset(c.contentType, c.body), c.charset) << c.contentType << c.body;
}

TEST(Charset, BodiesBecomeUtf8ByTheirCharset) {
    struct Case {
        std::string_view body;
        std::string_view charset;
        std::string utf8;
    };
    const Case cases[] = {
        {zhongwenGbk, "gbk", std::string(zhongwen)},
        {zhongwenGbk, "GB2312", std::string(zhongwen)},
        {zhongwenGbk, "cp936", std::string(zhongwen)},
        {"\x80", "gbk", "\xE2\x82\xAC"},                                 // the euro byte of code page 936
        {"\x95\x32\x82\x36", "GB18030", "\xF0\xA0\x80\x80"},             // U+20000: four bytes in GB18030
        {"a\x81\x20" "b", "gbk", "a\xEF\xBF\xBD b"},                     // an invalid pair
        {zhongwen, "utf-8", std::string(zhongwen)},
        {zhongwen, "", std::string(zhongwen)},
        {zhongwen, "no-such-charset", std::string(zhongwen)},
        {"a\xFF" "b\xE4\xB8", "UTF-8", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},  // ill-formed: U+FFFD each
        {"\xEF\xBB\xBF" "abc", "utf-8", "abc"},                          // the byte-order mark goes
        {"\xEF\xBB\xBF" "\xE4\xB8\xAD", "gbk", "\xE4\xB8\xAD"},           // and wins over the label
        {"", "gbk", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeToUtf8(c.body, c.charset), c.utf8) << c.charset << " " << c.body;
}

TEST(Charset, EncodesGbkForASiteThatWantsIt) {
    struct Case {
        std::string_view utf8;
        std::string_view gbk;
    };
    const Case cases[] = {
        {zhongwen, zhongwenGbk},
        {"plain ascii 123", "plain ascii 123"},
        {"", ""},
        {"\xE2\x82\xAC", "\x80"},                          // euro sign
        {"\xE3\x80\x80", "\xA1\xA1"},                      // ideographic space
        {"\xF0\x9F\x98\x80", "?"},                         // not in the code page
        {"a\xFF" "b", "a?b"},                              // ill-formed UTF-8
        {"e\xCC\x81 a\xCC\x84", "\xA8\xA6 \xA8\xA1"},      // a combining accent is precomposed: é ā
        {"q\xCC\x81", "q?"},                               // no precomposed form: the mark stays unmappable
        {"a\xEF\xA4\xAC" "b", "a\xFD\x9C" "b"},            // U+F92C alone keeps its own code point
    };
    for (const auto& c : cases) EXPECT_EQ(encodeGbk(c.utf8), c.gbk) << c.utf8;
}

}  // namespace
}  // namespace pagiro
