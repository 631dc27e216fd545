/*
 * Runs the real recognising program through ChildRecogniser on pages drawn with cairo and on input
 * it cannot read. The recall test draws known lines, one of them a vertical column, to PNG files.
 * It recognises each page and counts how many drawn characters turn up in order, and it is skipped
 * without the Chinese language data. The failure test checks the cause reported for a file that is
 * not an image, a missing file, and a data folder that lacks the language data or holds a damaged
 * copy. The data folder is set through TESSDATA_PREFIX, which the child takes from this process.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "page_fixture.h"
#include "text/child_recogniser.h"
#include "pages/cairo_handles.h"
#include "tests/support/text_match.h"

namespace pagiro::test {
namespace {

const std::filesystem::path textProgram = PAGIRO_TEXT_PROGRAM;

bool haveChineseData() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // An empty TESSDATA_PREFIX counts as unset, so the default folder is checked instead.
    const std::filesystem::path folder = prefix && *prefix ? prefix : "/usr/share/tesseract-ocr/5/tessdata";
    return std::filesystem::exists(folder / "chi_sim.traineddata");
}

// For a horizontal line, x and y are the start of cairo's baseline; for a vertical one, y is the
// top of the column and each character gets its own baseline below.
struct Drawn {
    std::string text;
    double size;  // pixels
    double x;
    double y;
    bool vertical;
};

struct Page {
    const char* what;
    int width;
    int height;
    std::vector<Drawn> lines;
};

// Pages as a newspaper prints them, black on white in Noto Sans CJK SC.
const std::vector<Page> pages = {
    {"body text, a line of small print and a vertical column", 720, 320,
     {
         {"春耕时节农民忙着播种", 40, 40, 80, false},
         {"各地加快推进农业生产", 40, 40, 150, false},
         {"本报记者报道今年粮食产量稳定增长", 15, 40, 210, false},
         {"全国农业新闻", 36, 620, 40, true},
     }},
    {"a page of small print only", 260, 80,
     {
         {"春耕时节农民忙着播种", 11, 10, 20, false},
         {"各地加快推进农业生产", 11, 10, 40, false},
         {"本报记者报道今年粮食产量稳定增长", 11, 10, 60, false},
     }},
};

void drawPage(const Page& page, const std::filesystem::path& file) {
    const CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, page.width, page.height));
    const CairoContext cairo(cairo_create(surface.get()));
    cairo_set_source_rgb(cairo.get(), 1, 1, 1);
    cairo_paint(cairo.get());
    cairo_set_source_rgb(cairo.get(), 0, 0, 0);
    cairo_select_font_face(cairo.get(), "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (const Drawn& drawn : page.lines) {
        cairo_set_font_size(cairo.get(), drawn.size);
        if (!drawn.vertical) {
            cairo_move_to(cairo.get(), drawn.x, drawn.y);
            cairo_show_text(cairo.get(), drawn.text.c_str());
            continue;
        }
        // The first baseline lies one size below y, so the first character starts at y, and each
        // next one drops 1.1 sizes; 36 px type at y 40 gives baselines 76, 115.6 and 155.2.
        double y = drawn.y + drawn.size;
        for (const char32_t c : characters(drawn.text)) {
            cairo_move_to(cairo.get(), drawn.x, y);
            cairo_show_text(cairo.get(), utf8Of(c).c_str());
            y += drawn.size * 1.1;
        }
    }
    ASSERT_EQ(cairo_surface_write_to_png(surface.get(), file.c_str()), CAIRO_STATUS_SUCCESS);
}

TEST(Recognition, SmallRenderedPagesAreReadAlmostWhole) {
    if (!haveChineseData()) GTEST_SKIP() << "tesseract-ocr-chi-sim is not installed";
    ScratchFolder folder;
    ChildRecogniser recogniser(textProgram);
    for (const Page& page : pages) {
        const auto file = folder.file("page.png");
        // Both pages use the same file name, so the earlier page is removed before the next is
        // drawn.
        std::filesystem::remove(file);
        drawPage(page, file);
        PageText text;
        ASSERT_EQ(recogniser.recognise(file, text, {}), std::nullopt) << page.what;
        const std::string plain = plainText(text);
        std::u32string found;
        // Spaces and line breaks are dropped so the drawn lines can be matched however the answer
        // splits them.
        for (const char32_t c : characters(plain)) {
            if (c != U' ' && c != U'\n') found += c;
        }
        std::size_t expected = 0;
        std::size_t recalled = 0;
        for (const Drawn& drawn : page.lines) {
            const std::u32string line = characters(drawn.text);
            expected += line.size();
            recalled += charactersInOrder(line, found);
            // The column reads as one run of text, top to bottom.
            if (drawn.vertical) {
                EXPECT_NE(plain.find(drawn.text), std::string::npos) << page.what << "\n" << plain;
            }
        }
        // Recall is the share of drawn characters that charactersInOrder credits; the first page
        // draws 42, so 40 found gives 0.952 and passes, while 39 gives 0.929 and fails.
        const double recall = double(recalled) / double(expected);
        RecordProperty(page.what, std::to_string(recall));
        EXPECT_GE(recall, 0.95) << page.what << "\n" << plain;
        for (const TextBlock& block : text.blocks) {
            for (const TextLine& line : block.lines) {
                for (const TextWord& word : line.words) {
                    EXPECT_GE(word.box.left, 0) << page.what;
                    EXPECT_LE(word.box.left + word.box.width, page.width) << page.what << word.text;
                    EXPECT_LE(word.box.top + word.box.height, page.height) << page.what << word.text;
                }
            }
        }
    }
}

TEST(Recognition, WhatCannotBeReadIsAFailureWithItsCause) {
    ScratchFolder folder;
    const auto notImage = folder.file("A01.png");
    writeBytes(notImage, "<html>not a page</html>");
    PageText text;
    if (haveChineseData()) {
        ChildRecogniser recogniser(textProgram);
        const auto failure = recogniser.recognise(notImage, text, {});
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->cause, Cause::notAnImage);
        const auto missing = recogniser.recognise(folder.file("none.png"), text, {});
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->cause, Cause::diskError);
    }
    // Language data that is not there, or is damaged (cut short): one clear
    // failure each, not a crash. The child takes the variable from this
    // process's environment.
    const char* before = std::getenv("TESSDATA_PREFIX");
    // A copy is kept because the pointer getenv returned may not stay valid once setenv changes
    // the variable.
    const std::string kept = before ? before : "";
    const auto withData = [&](const std::filesystem::path& tessdata) {
        ::setenv("TESSDATA_PREFIX", tessdata.c_str(), 1);
        ChildRecogniser recogniser(textProgram);
        auto failure = recogniser.recognise(notImage, text, {});
        // Restored, or unset again if it had been unset, before returning, so later tests see the
        // environment as it was; recognise has already run with the changed value.
        before ? ::setenv("TESSDATA_PREFIX", kept.c_str(), 1) : ::unsetenv("TESSDATA_PREFIX");
        return failure;
    };
    // The scratch folder holds no chi_sim.traineddata, so it plays the part of data that was never
    // installed.
    const auto missing = withData(folder.path());
    ASSERT_TRUE(missing);
    EXPECT_EQ(describe(*missing), "未安装中文文字识别数据（tesseract-ocr-chi-sim）");
    const auto damagedData = folder.file("damaged");
    std::filesystem::create_directory(damagedData);
    // 4096 bytes of 'x': a file under the right name that is not valid language data.
    writeBytes(damagedData / "chi_sim.traineddata", std::string(4096, 'x'));
    const auto damaged = withData(damagedData);
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->cause, Cause::textDataDamaged) << describe(*damaged);
}

}  // namespace
}  // namespace pagiro::test
