// Which page images a PDF shows, read from its pictures: as the program
// writes them, embedded as they are or, for a page with alpha, decoded; a
// PDF of other pictures, or of another page count, shows none of them.

#include "pages/pdf_check.h"

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

TEST(PicturesInPdf, EachPageImageIsFoundByItsPictureWhateverTheOrder) {
    ScratchFolder folder;
    const fs::path plain = folder.file("1.png");
    const fs::path withAlpha = folder.file("2.png");
    const fs::path other = folder.file("3.png");
    writePatternPng(plain, {40, 30}, 1);
    writeHoledPng(withAlpha, {40, 30}, 2);
    writePatternPng(other, {40, 30}, 3);
    const fs::path pdf = folder.file("section.pdf");
    ASSERT_EQ(writePdf({plain, withAlpha}, pdf), std::nullopt);

    struct Case {
        const char* what;
        std::vector<fs::path> images;
        std::vector<bool> shown;
    };
    const std::vector<Case> cases = {
        {"as written", {plain, withAlpha}, {true, true}},
        {"in another order", {withAlpha, plain}, {true, true}},
        {"one of another page", {plain, other}, {true, false}},
        {"one asked twice", {plain, plain}, {true, false}},
        {"one not there to compare", {plain, folder.file("gone.png")}, {true, false}},
    };
    for (const Case& c : cases) {
        const auto result = picturesInPdf(pdf, c.images);
        ASSERT_TRUE(std::holds_alternative<std::vector<bool>>(result)) << c.what;
        EXPECT_EQ(std::get<std::vector<bool>>(result), c.shown) << c.what;
    }
    const auto fewer = picturesInPdf(pdf, {plain});
    ASSERT_TRUE(std::holds_alternative<Failure>(fewer));
    EXPECT_EQ(std::get<Failure>(fewer).cause, Cause::badContent);
    writeBytes(folder.file("broken.pdf"), readBytes(pdf).substr(0, 200));
    EXPECT_TRUE(std::holds_alternative<Failure>(picturesInPdf(folder.file("broken.pdf"), {plain, withAlpha})));
}

}  // namespace
}  // namespace pagiro::test
