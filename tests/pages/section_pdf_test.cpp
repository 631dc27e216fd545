#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "pages/page_image.h"

namespace pagiro::test {
namespace {

const std::vector<Size> pageSizes = {{59, 39}, {20, 31}, {41, 17}};

std::vector<std::filesystem::path> writePages(const ScratchFolder& folder) {
    std::vector<std::filesystem::path> pages;
    // Given out of name order, to see the order given kept.
    for (const int number : {2, 1, 3}) {
        pages.push_back(folder.file(std::to_string(number) + ".png"));
        writePatternPng(pages.back(), pageSizes[pages.size() - 1], static_cast<int>(pages.size()));
    }
    return pages;
}

TEST(WritePdf, OnePagePerImageInTheOrderGivenAtTheImagesSize) {
    if (!haveProgram("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    ScratchFolder folder;
    const auto pages = writePages(folder);
    const auto pdf = folder.file("A1.pdf");

    ASSERT_EQ(writePdf(pages, pdf), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder.file("A1.pdf.tmp")));

    std::string info;
    ASSERT_TRUE(runCommand("pdfinfo -f 1 -l 3 '" + pdf.string() + "'", info)) << info;
    // "Pages:          3" and "Page    1 size: 59 x 39 pts".
    int pageCount = 0;
    std::map<int, std::pair<double, double>> sizes;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        int page = 0;
        double width = 0;
        double height = 0;
        if (std::sscanf(line.c_str(), "Pages: %d", &pageCount) == 1) continue;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &page, &width, &height) == 3) {
            sizes[page] = {width, height};
        }
    }
    EXPECT_EQ(pageCount, 3) << info;
    ASSERT_EQ(sizes.size(), pageSizes.size()) << info;
    for (std::size_t i = 0; i < pageSizes.size(); ++i) {
        const auto [width, height] = sizes[static_cast<int>(i + 1)];
        EXPECT_EQ(width, pageSizes[i].width) << "page " << i + 1;
        EXPECT_EQ(height, pageSizes[i].height) << "page " << i + 1;
    }
}

TEST(WritePdf, KeepsEveryPixel) {
    if (!haveProgram("pdfimages")) GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    ScratchFolder folder;
    const auto pages = writePages(folder);
    const auto pdf = folder.file("A1.pdf");
    ASSERT_EQ(writePdf(pages, pdf), std::nullopt);

    // The images as embedded, one per page, in page order.
    std::string list;
    ASSERT_TRUE(runCommand("pdfimages -list '" + pdf.string() + "'", list)) << list;
    EXPECT_EQ(list.find("jpeg"), std::string::npos) << list;
    std::string ignored;
    ASSERT_TRUE(runCommand("pdfimages -png '" + pdf.string() + "' '" + folder.file("embedded").string() + "'",
                           ignored));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const Pixels embedded = readPng(folder.file("embedded-00" + std::to_string(i) + ".png"));
        const Pixels original = readPng(pages[i]);
        EXPECT_EQ(embedded.width, original.width);
        EXPECT_EQ(embedded.height, original.height);
        EXPECT_TRUE(embedded.argb == original.argb);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("embedded-003.png"))) << "an image more than pages";
}

TEST(WritePdf, MissingPageImageFailsWithItsNameAndWritesNothing) {
    ScratchFolder folder;
    auto pages = writePages(folder);
    std::filesystem::remove(pages[1]);
    const auto pdf = folder.file("A1.pdf");

    const auto failure = writePdf(pages, pdf);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->cause, Cause::diskError);
    EXPECT_NE(failure->detail.find("1.png"), std::string::npos) << failure->detail;
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(std::filesystem::exists(folder.file("A1.pdf.tmp")));
}

TEST(PageWriters, NeverReplaceAFileThatIsThere) {
    ScratchFolder folder;
    const TileGrid grid = writeTiles(folder.path(), {{{3, 3}, {3, 3}}});
    const auto pages = writePages(folder);
    const auto page = folder.file("9.png");
    const auto pdf = folder.file("A1.pdf");
    writeBytes(page, "page from before");
    writeBytes(pdf, "pdf from before");

    const auto pageFailure = assemblePage(grid, page);
    const auto pdfFailure = writePdf(pages, pdf);

    ASSERT_TRUE(pageFailure.has_value());
    EXPECT_EQ(pageFailure->cause, Cause::renameRefused);
    ASSERT_TRUE(pdfFailure.has_value());
    EXPECT_EQ(pdfFailure->cause, Cause::renameRefused);
    EXPECT_EQ(readBytes(page), "page from before");
    EXPECT_EQ(readBytes(pdf), "pdf from before");
    EXPECT_FALSE(std::filesystem::exists(folder.file("9.png.tmp")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("A1.pdf.tmp")));
}

}  // namespace
}  // namespace pagiro::test
