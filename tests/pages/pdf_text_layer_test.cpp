#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "pages/pdf_document.h"

namespace pagiro::test {
namespace {

// Words spaced as recognition boxes them: with gaps between them.
TextLine horizontal(int top, int height, std::vector<std::string> words, int width) {
    TextLine line;
    int left = 10;
    for (std::string& word : words) {
        line.words.push_back({std::move(word), {left, top, width, height}, 90});
        left += width + height / 2;
    }
    return line;
}

TextLine vertical(int left, int width, std::vector<std::string> words) {
    TextLine line;
    line.vertical = true;
    int top = 10;
    for (std::string& word : words) {
        const int height = static_cast<int>(word.size() / 3) * width;
        line.words.push_back({std::move(word), {left, top, width, height}, 90});
        top += height + width / 3;
    }
    return line;
}

PageText sampleText() {
    return PageText{{
        {{horizontal(10, 30, {"春耕", "时节", "到", "了"}, 60), horizontal(50, 20, {"Beijing", "Daily", "2026"}, 70)}},
        {{horizontal(90, 24, {"𠀀字", "新", "华社"}, 48)}},
        {{vertical(360, 30, {"竖排", "文字"})}},
    }};
}

std::string textOf(const std::filesystem::path& pdf) {
    std::string text;
    EXPECT_TRUE(runCommand("pdftotext -enc UTF-8 '" + pdf.string() + "' -", text));
    return text;
}

// The raw (still compressed) data and the dictionary of the page's image.
std::pair<std::string, std::string> imageOf(const std::filesystem::path& file) {
    QPDF pdf;
    pdf.processFile(file.c_str());
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle();
    QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Page");
    const auto data = image.getRawStreamData();
    return {std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
            image.getDict().unparse()};
}

PdfDocument onePage(const std::filesystem::path& image, std::optional<PageText> text) {
    return PdfDocument{{}, {}, {}, {PdfSection{{}, {PdfPage{image, {}, std::move(text)}}}}};
}

TEST(PdfTextLayer, ReadersFindTheTextAsWrittenWithTheImageUntouched) {
    if (!haveProgram("pdftotext") || !haveProgram("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf is missing";
    ScratchFolder folder;
    const auto image = folder.file("page.png");
    writePatternPng(image, {400, 200}, 1);
    const auto plain = folder.file("plain.pdf");
    const auto withText = folder.file("text.pdf");
    ASSERT_EQ(writePdf(onePage(image, std::nullopt), plain), std::nullopt);
    ASSERT_EQ(writePdf(onePage(image, sampleText()), withText), std::nullopt);

    std::string check;
    EXPECT_TRUE(runCommand("qpdf --check '" + withText.string() + "' 2>&1", check)) << check;

    const std::string text = textOf(withText);
    // Chinese runs together across the gaps between boxes, Latin words keep
    // their spaces, a character beyond the BMP reads back as itself, and
    // a vertical column reads as one line.
    EXPECT_NE(text.find("春耕时节到了"), std::string::npos) << text;
    EXPECT_NE(text.find("Beijing Daily 2026"), std::string::npos) << text;
    EXPECT_NE(text.find("𠀀字新华社"), std::string::npos) << text;
    EXPECT_NE(text.find("竖排文字"), std::string::npos) << text;
    EXPECT_EQ(textOf(plain).find_first_not_of("\n\f"), std::string::npos);

    EXPECT_EQ(imageOf(withText), imageOf(plain));
}

// Each word as a reader places it, in points from the page's top left:
// pdftotext's "<word xMin=.. yMin=.. xMax=.. yMax=..>text</word>".
std::map<std::string, std::array<double, 4>> wordBoxes(const std::filesystem::path& pdf) {
    std::string html;
    EXPECT_TRUE(runCommand("pdftotext -bbox -enc UTF-8 '" + pdf.string() + "' -", html));
    std::map<std::string, std::array<double, 4>> boxes;
    std::istringstream lines(html);
    for (std::string line; std::getline(lines, line);) {
        std::array<double, 4> box{};
        char text[256] = {};
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &box[0],
                        &box[1], &box[2], &box[3], text) == 5) {
            boxes[text] = box;
        }
    }
    return boxes;
}

TEST(PdfTextLayer, SelectionLandsOnTheWordsAtThePagesPrintedSize) {
    if (!haveProgram("pdftotext")) GTEST_SKIP() << "poppler-utils is missing";
    ScratchFolder folder;
    const auto image = folder.file("page.png");
    writePatternPng(image, {400, 200}, 1);  // stating no resolution: 200 dpi
    const auto pdf = folder.file("text.pdf");
    ASSERT_EQ(writePdf(onePage(image, sampleText()), pdf), std::nullopt);

    constexpr double point = 72.0 / 200;  // a pixel, in points
    const auto boxes = wordBoxes(pdf);
    // Where sampleText's boxes put each run along its line, and the band of
    // its line across it: a horizontal run's middle stands in its line.
    struct Expected {
        std::string text;
        int start, end;       // pixels along the line
        int bandStart, bandEnd;  // pixels across it
        bool vertical;
    };
    for (const Expected& word : {Expected{"春耕时节到了", 10, 295, 10, 40, false},
                                 Expected{"Beijing", 10, 80, 50, 70, false},
                                 Expected{"Daily", 90, 160, 50, 70, false},
                                 Expected{"𠀀字新华社", 10, 178, 90, 114, false},
                                 Expected{"竖排文字", 10, 140, 360, 390, true}}) {
        SCOPED_TRACE(word.text);
        ASSERT_TRUE(boxes.contains(word.text));
        const auto [xMin, yMin, xMax, yMax] = boxes.at(word.text);
        if (word.vertical) {
            EXPECT_NEAR(yMin, word.start * point, 0.5);
            EXPECT_NEAR(xMax, word.bandEnd * point, 0.5);
            continue;
        }
        EXPECT_NEAR(xMin, word.start * point, 0.5);
        EXPECT_NEAR(xMax, word.end * point, 0.5);
        EXPECT_GE((yMin + yMax) / 2, word.bandStart * point);
        EXPECT_LE((yMin + yMax) / 2, word.bandEnd * point);
    }
}

}  // namespace
}  // namespace pagiro::test
