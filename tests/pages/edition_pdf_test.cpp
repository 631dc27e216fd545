/*
 * Builds a three-section edition of small generated PNG pages, writes it with writePdf, and
 * reopens the result with qpdf to check what a reader would see. Each page's image stream must
 * equal the PNG's own image data, and each page size must follow the default resolution. Sections
 * and pages must appear as closed bookmarks, page labels must come from the page names, and the
 * document information must be stored as UTF-16BE. A second test spoils one input at a time and
 * checks the failure's cause, and that neither the PDF nor its ".tmp" is left behind. writeEdition
 * and allPages give both tests the same page order.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <stop_token>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "pages/pdf_document.h"
#include "pages/png_chunks.h"

namespace pagiro::test {
namespace {

// An edition of three sections of 2, 1 and 3 pages; page 5 has no label.
PdfDocument writeEdition(const ScratchFolder& folder) {
    // The title holds non-ASCII text so the information check can see it stored as UTF-16BE with a
    // byte order mark.
    PdfDocument document{"新闻晚报 2026年12月13日", "Edition of 13 December", "Pagiro", {}};
    const std::vector<std::pair<std::string, std::vector<std::string>>> sections = {
        {"要闻", {"A01", "A02"}}, {"Business", {"B01"}}, {"体育", {"C01", "", "C03"}}};
    // seed counts pages across all sections, 1 to 6, so each page gets its own pattern and size:
    // page 1 is 11 x 19 pixels, page 6 is 16 x 14.
    int seed = 0;
    for (const auto& [name, labels] : sections) {
        PdfSection& section = document.sections.emplace_back(PdfSection{name, {}});
        for (const std::string& label : labels) {
            ++seed;
            const auto image = folder.file("page-" + std::to_string(seed) + ".png");
            writePatternPng(image, {10 + seed, 20 - seed}, seed);
            section.pages.push_back({image, label, {}});
        }
    }
    return document;
}

// Flattens the sections in order, giving the page order the PDF must have, so expected[i] lines up
// with the i-th page qpdf returns.
std::vector<PdfPage> allPages(const PdfDocument& document) {
    std::vector<PdfPage> pages;
    for (const PdfSection& section : document.sections) {
        pages.insert(pages.end(), section.pages.begin(), section.pages.end());
    }
    return pages;
}

TEST(EditionPdf, PagesBookmarksLabelsAndInformationAsAReaderSeesThem) {
    ScratchFolder folder;
    const PdfDocument document = writeEdition(folder);
    const std::vector<PdfPage> expected = allPages(document);
    const auto out = folder.file("edition.pdf");

    // nullopt means success; the ".tmp" the writer goes through must then be gone.
    ASSERT_EQ(writePdf(document, out), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder.file("edition.pdf.tmp")));

    QPDF pdf;
    pdf.processFile(out.string().c_str());
    std::vector<QPDFObjectHandle> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        pages.push_back(page.getObjectHandle());
    }
    ASSERT_EQ(pages.size(), 6u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The MediaBox check turns pixels into points at 200 dpi: page 1, 11 pixels wide, must be
        // 11 * 72 / 200 = 3.96 points wide.
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // The image on the page is the PNG's own data, byte for byte.
        PngChunks chunks;
        std::string data;
        ASSERT_EQ(readPngChunks(expected[i].image, chunks), std::nullopt);
        ASSERT_EQ(readImageData(expected[i].image, chunks, data), std::nullopt);
        // getRawStreamData returns the stream as stored, without decoding filters, so equality
        // with the PNG's image data shows it was copied rather than re-encoded.
        QPDFObjectHandle image = pages[i].getKey("/Resources").getKey("/XObject").getKey("/Page");
        EXPECT_EQ(image.getRawStreamData()->getSize(), data.size());
        const auto raw = image.getRawStreamData();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), data);
        // At the resolution a page states none: the default.
        EXPECT_NEAR(pages[i].getKey("/MediaBox").getArrayItem(2).getNumericValue(), chunks.width * 72.0 / 200, 0.01);
    }

    // Bookmarks: a section goes to its first page, its children to each page.
    const std::vector<std::vector<std::string>> titles = {{"A01", "A02"}, {"B01"}, {"C01", "第 5 页", "C03"}};
    QPDFOutlineDocumentHelper outline(pdf);
    std::vector<QPDFOutlineObjectHelper> sections = outline.getTopLevelOutlines();
    // One top-level item per section; the root's /Count of 3 counts only these, because every
    // section is closed.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(pdf.getRoot().getKey("/Outlines").getKey("/Count").getIntValue(), 3);
    std::size_t page = 0;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        SCOPED_TRACE("section " + std::to_string(s + 1));
        EXPECT_EQ(sections[s].getTitle(), document.sections[s].name);
        // page walks across all six pages in step with the children, so a section's destination is
        // the page its first child points at.
        EXPECT_EQ(sections[s].getDestPage().getObjGen(), pages[page].getObjGen());
        std::vector<QPDFOutlineObjectHelper> children = sections[s].getKids();
        ASSERT_EQ(children.size(), titles[s].size());
        // Closed: the reader lists the sections until one is opened.
        EXPECT_EQ(sections[s].getCount(), -static_cast<int>(children.size()));
        // The child and page indexes advance together: child c of section s points at the running
        // page.
        for (std::size_t c = 0; c < children.size(); ++c, ++page) {
            QPDFObjectHandle child = children[c].getObjectHandle();
            EXPECT_EQ(children[c].getTitle(), titles[s][c]);
            EXPECT_EQ(children[c].getDestPage().getObjGen(), pages[page].getObjGen());
            EXPECT_EQ(child.getKey("/Parent").getObjGen(), sections[s].getObjectHandle().getObjGen());
            if (c > 0) {
                EXPECT_EQ(child.getKey("/Prev").getObjGen(), children[c - 1].getObjectHandle().getObjGen());
            }
        }
    }

    // Page labels: each page its own as the prefix, the unlabelled one its number.
    QPDFPageLabelDocumentHelper labels(pdf);
    ASSERT_TRUE(labels.hasPageLabels());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // getLabelForPage takes a zero-based page index.
        QPDFObjectHandle label = labels.getLabelForPage(static_cast<long long>(i));
        // The unlabelled page 5 gets the decimal style /D starting at its own 1-based number, /St
        // 5, so a reader shows "5".
        if (expected[i].label.empty()) {
            EXPECT_FALSE(label.hasKey("/P"));
            EXPECT_EQ(label.getKey("/S").getName(), "/D");
            EXPECT_EQ(label.getKey("/St").getIntValue(), static_cast<long long>(i + 1));
        } else {
            // A labelled page has its label as the prefix and no numbering style, so the label
            // shows alone.
            EXPECT_EQ(label.getKey("/P").getUTF8Value(), expected[i].label);
            EXPECT_FALSE(label.hasKey("/S"));
        }
    }

    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), document.title);
    // getStringValue returns the raw bytes, whose first two must be the UTF-16BE byte order mark
    // FE FF.
    EXPECT_EQ(info.getKey("/Title").getStringValue().substr(0, 2), "\xfe\xff") << "UTF-16BE with its BOM";
    EXPECT_EQ(info.getKey("/Subject").getUTF8Value(), document.subject);
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), document.producer);

    // Another reader agrees.
    if (haveProgram("pdfinfo")) {
        std::string text;
        // The path is single-quoted for the shell.
        ASSERT_TRUE(runCommand("pdfinfo '" + out.string() + "'", text)) << text;
        // pdfinfo prints the title after "Title:" and spaces, ending the line.
        EXPECT_NE(text.find(" " + document.title + "\n"), std::string::npos) << text;
    }
    // Each outside check runs only when its program is installed; qpdf --check exits non-zero when
    // it finds structural errors.
    if (haveProgram("qpdf")) {
        std::string text;
        EXPECT_TRUE(runCommand("qpdf --check '" + out.string() + "'", text)) << text;
    }
}

TEST(EditionPdf, AFailureSaysWhyAndLeavesNoFile) {
    struct Case {
        const char* what;
        Cause cause;
        // Spoils the document, the output's place or the stop source, and returns the path to
        // write to.
        std::string (*spoil)(PdfDocument&, const ScratchFolder&, std::stop_source&);  // the output's name
    };
    const Case cases[] = {
        {"a page image missing", Cause::diskError,
         [](PdfDocument& document, const ScratchFolder& folder, std::stop_source&) {
             // Section 2, page 1 is page 5, the unlabelled one.
             std::filesystem::remove(document.sections[2].pages[1].image);
             return folder.file("edition.pdf").string();
         }},
        {"no such folder", Cause::diskError,
         [](PdfDocument&, const ScratchFolder& folder, std::stop_source&) {
             // The "gone" subfolder is never created.
             return folder.file("gone/edition.pdf").string();
         }},
        {"stop requested", Cause::cancelled,
         [](PdfDocument&, const ScratchFolder& folder, std::stop_source& stop) {
             // The stop is requested before writePdf starts, so it must notice the token without
             // writing a page.
             stop.request_stop();
             return folder.file("edition.pdf").string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        PdfDocument document = writeEdition(folder);
        std::stop_source stop;
        const std::filesystem::path out = c.spoil(document, folder, stop);

        const auto failure = writePdf(document, out, stop.get_token());

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, c.cause) << failure->detail;
        // A cancellation may come without detail; every other failure must say why.
        if (c.cause != Cause::cancelled) {
            EXPECT_FALSE(failure->detail.empty());
        }
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(out.string() + ".tmp"));
    }
}

}  // namespace
}  // namespace pagiro::test
