#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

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

}  // namespace
}  // namespace pagiro::test
