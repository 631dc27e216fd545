/*
 * Checks the ALTO v4 word file: that what writePageWords stores, readPageWords gives back equal,
 * that altoFor's XML carries the namespace, pixel units, page size, escaped content and a 0 to 1
 * word confidence, and that parseAlto rejects malformed or out-of-range input. Every rejection
 * must leave the output PageText with no blocks, even when it held a block beforehand. A last test
 * pushes parseAlto past PageWordsLimits::maxWords and maxDepth and expects it to stop.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "page_fixture.h"
#include "pages/page_words_alto.h"

namespace pagiro::test {
namespace {

// Every word gets a 40 by 20 box, so only the text, position and confidence vary between words.
TextWord word(std::string text, int left, int top, float confidence) {
    return TextWord{std::move(text), TextBox{left, top, 40, 20}, confidence};
}

// The sample covers what the format must carry: XML-special characters, a tab, confidences of 0,
// 100 and fractions, a vertical line, and two blocks.
PageText sample() {
    // The second word holds each character XML escapes in an attribute, and the third a tab, so
    // both escaping and unescaping are exercised.
    TextLine across{{word("春耕", 10, 10, 91.23456f), word("R&D <\"x\"> 'y'", 60, 10, 0), word("a\tb", 120, 10, 100)}};
    TextLine down{{word("開始", 300, 10, 87.5f), word("。", 300, 40, 12.75f)}, true};
    return PageText{{TextBlock{{across, down}}, TextBlock{{TextLine{{word("Beijing", 10, 200, 63.1f)}}}}}};
}

TEST(PageWordsAlto, WhatIsWrittenReadsBackEqual) {
    ScratchFolder folder;
    const auto file = folder.file("1.alto.xml");
    const PageText page = sample();

    // 2000 by 3000 is the page size in pixels that altoFor writes as the page's WIDTH and HEIGHT.
    ASSERT_EQ(writePageWords(page, file, 2000, 3000), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder.file("1.alto.xml.tmp")));
    PageText back;
    ASSERT_EQ(readPageWords(file, back), std::nullopt);
    EXPECT_EQ(back, page);

    // Called with no page size; as with every writer here, the existing file is not replaced.
    const auto again = writePageWords(PageText{}, file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cause, Cause::renameRefused);
    EXPECT_TRUE(readPageWords(folder.file("none.alto.xml"), back));
}

TEST(PageWordsAlto, DocumentIsAltoV4InPixels) {
    // Confidence is a percentage in PageText and a fraction in ALTO: the word 開始 at 87.5 must
    // appear as WC 0.875.
    const std::string alto = altoFor(sample(), 2000, 3000);
    for (const char* part : {"xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\"",
                             "<MeasurementUnit>pixel</MeasurementUnit>", "WIDTH=\"2000\" HEIGHT=\"3000\"",
                             "CONTENT=\"R&amp;D &lt;&quot;x&quot;&gt; 'y'\"", "WC=\"0.875\"", "<PrintSpace>"}) {
        EXPECT_NE(alto.find(part), std::string::npos) << part;
    }
    // An empty page holds no String elements, so no WIDTH appears at all when no page size is
    // given.
    EXPECT_EQ(altoFor(PageText{}).find("WIDTH"), std::string::npos);
}

TEST(PageWordsAlto, RefusesWhatItCannotVouchFor) {
    const std::string head = "<alto xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\"><Layout><Page><PrintSpace>";
    const std::string tail = "</PrintSpace></Page></Layout></alto>";
    // Wraps a body in a block and a line inside a valid v4 skeleton, so each case breaks exactly
    // one rule.
    const auto in = [&](const std::string& body) { return head + "<TextBlock><TextLine>" + body + "</TextLine></TextBlock>" + tail; };
    const std::string good = R"(<String CONTENT="字" HPOS="1" VPOS="2" WIDTH="3" HEIGHT="4" WC="0.5"/>)";
    struct Case {
        const char* name;
        std::string xml;
    };
    const Case cases[] = {
        {"not xml", "plain text"},
        {"cut short", in(good).substr(0, 120)},
        {"another namespace", "<alto xmlns=\"http://www.loc.gov/standards/alto/ns-v3#\"/>"},
        {"a document type",
         "<!DOCTYPE alto [<!ENTITY a \"aaaaaaaaaa\">]><alto xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\"/>"},
        {"string outside a line", head + good + tail},
        {"no content", in(R"(<String HPOS="1" VPOS="2" WIDTH="3" HEIGHT="4"/>)")},
        {"empty content", in(R"(<String CONTENT="" HPOS="1" VPOS="2" WIDTH="3" HEIGHT="4"/>)")},
        {"negative position", in(R"(<String CONTENT="a" HPOS="-1" VPOS="2" WIDTH="3" HEIGHT="4"/>)")},
        {"zero width", in(R"(<String CONTENT="a" HPOS="1" VPOS="2" WIDTH="0" HEIGHT="4"/>)")},
        {"huge height", in(R"(<String CONTENT="a" HPOS="1" VPOS="2" WIDTH="3" HEIGHT="99999999999"/>)")},
        {"not a number", in(R"(<String CONTENT="a" HPOS="1x" VPOS="2" WIDTH="3" HEIGHT="4"/>)")},
        {"confidence above 1", in(R"(<String CONTENT="a" HPOS="1" VPOS="2" WIDTH="3" HEIGHT="4" WC="1.5"/>)")},
        {"confidence not a number", in(R"(<String CONTENT="a" HPOS="1" VPOS="2" WIDTH="3" HEIGHT="4" WC="nan"/>)")},
        {"word too long", in("<String CONTENT=\"" + std::string(300, 'a') + R"(" HPOS="1" VPOS="2" WIDTH="3" HEIGHT="4"/>)")},
    };
    for (const Case& c : cases) {
        // The output starts with one block, so an empty result after failure proves parseAlto
        // clears it rather than merely not adding.
        PageText text{{TextBlock{}}};
        const auto failure = parseAlto(c.xml, text);
        EXPECT_TRUE(failure) << c.name;
        EXPECT_TRUE(text.blocks.empty()) << c.name;
    }
    PageText text;
    ASSERT_EQ(parseAlto(in(good), text), std::nullopt);
    // WC 0.5 comes back as a confidence of 50, the reverse of the writer's scaling.
    EXPECT_EQ(text, (PageText{{TextBlock{{TextLine{{TextWord{"字", TextBox{1, 2, 3, 4}, 50}}}}}}}));
}

TEST(PageWordsAlto, StopsAtItsLimits) {
    std::string many = "<alto xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\"><TextBlock><TextLine>";
    // The loop runs maxWords + 1 times, one word more than allowed, so the parse must fail with
    // tooLarge.
    for (std::size_t i = 0; i <= PageWordsLimits::maxWords; ++i) {
        many += R"(<String CONTENT="a" HPOS="1" VPOS="2" WIDTH="3" HEIGHT="4"/>)";
    }
    many += "</TextLine></TextBlock></alto>";
    PageText text;
    const auto failure = parseAlto(many, text);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, Cause::tooLarge);

    std::string deep = "<alto xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\">";
    // maxDepth + 1 nested elements inside alto, left unclosed; the test only asks for a Failure of
    // any cause.
    for (int i = 0; i < PageWordsLimits::maxDepth + 1; ++i) deep += "<a>";
    EXPECT_TRUE(parseAlto(deep, text));
}

}  // namespace
}  // namespace pagiro::test
