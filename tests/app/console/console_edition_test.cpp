// The whole paper's PDF, as a user of pagiro-get gets it: made when every
// page of a whole edition is on disk, with the sections as bookmarks, the
// printed page codes as page labels and the edition in its title; not made,
// and said why, while a page is missing, and made once it is filled in.

#include <cstdio>
#include <memory>

#include "console_fixture.h"
#include "pages/decoded_png.h"
#include "pages/png_chunks.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

// What a command prints, and whether it ran at all.
std::optional<std::string> commandOutput(const std::string& command) {
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
    return text;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

std::vector<std::string> args(const site::SampleSite& site, const fs::path& out) {
    return {"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)};
}

TEST(ConsoleEdition, AWholeEditionBecomesOnePdfWithBookmarksPageLabelsAndItsDate) {
    site::SampleSite site(smallSite(6, {{1, 12}, {1, 8}, {1, 8}, {1, 4}, {1, 4}, {1, 4}}));
    const auto out = freshFolder("out");
    const Outcome run = runGet(args(site, out));
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const fs::path pdf = out / "tsn_20261212.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(run.outLinesContaining("整期 PDF -> " + pdf.string()), 1u);

    const std::optional<std::string> info = commandOutput("pdfinfo '" + pdf.string() + "'");
    ASSERT_TRUE(info);
    EXPECT_TRUE(contains(*info, "Title:           tsn 2026-12-12\n")) << *info;
    EXPECT_TRUE(contains(*info, "Pages:           40\n")) << *info;
    EXPECT_TRUE(contains(*info, "Producer:        Pagiro " PAGIRO_VERSION "\n")) << *info;

    // One bookmark a section, in order, with one under it for each of its
    // pages, titled and labelled by the page's code.
    const std::optional<std::string> json =
        commandOutput("qpdf --json --json-key=outlines --json-key=pagelabels '" + pdf.string() + "'");
    ASSERT_TRUE(json);
    std::size_t lastTitle = 0;
    std::size_t lastLabel = 0;
    std::size_t lastSection = 0;
    int index = 0;
    for (const site::SiteSection& section : site.sections()) {
        SCOPED_TRACE(section.name);
        const std::string sectionTitle = "\"title\": \"" + section.name + "\"";
        EXPECT_EQ(count(*json, sectionTitle), 1u);
        const std::size_t at = json->find(sectionTitle);
        for (int page = section.firstPage; page <= section.lastPage; ++page, ++index) {
            const std::string code = site::pageCode(section, page);
            const std::string pageTitle = "\"title\": \"" + code + "\"";
            EXPECT_EQ(count(*json, pageTitle), 1u) << code;
            // Among its section's bookmark's kids (which qpdf lists before the
            // bookmark's own title), after the page before.
            const std::size_t title = json->find(pageTitle);
            EXPECT_LT(lastSection, title) << code;
            EXPECT_LT(title, at) << code;
            EXPECT_LT(lastTitle, title) << code;
            lastTitle = title;
            const std::size_t label = json->find("\"index\": " + std::to_string(index) + ",");
            ASSERT_NE(label, std::string::npos) << code;
            EXPECT_EQ(json->find("\"/P\": \"u:" + code + "\"", label), json->find("\"/P\"", label)) << code;
            EXPECT_LT(lastLabel, label);
            lastLabel = label;
        }
        lastSection = at;
    }
    EXPECT_EQ(index, 40);

    // Its pages are the page images, pixel for pixel, in the edition's order:
    // the first and last page, and the first of the second section (pdfimages
    // takes a while a page).
    const fs::path images = freshFolder("images");
    const std::pair<int, fs::path> samples[] = {
        {1, out / site.sections()[0].name / "1.png"},
        {13, out / site.sections()[1].name / "1.png"},
        {40, out / site.sections()[5].name / "4.png"},
    };
    for (const auto& [number, image] : samples) {
        const std::string page = std::to_string(number);
        const fs::path prefix = images / ("p" + page);
        ASSERT_TRUE(commandOutput("pdfimages -png -f " + page + " -l " + page + " '" + pdf.string() + "' '" +
                                  prefix.string() + "'"));
        const DecodedPng inPdf = decodePng(prefix.string() + "-000.png");
        const DecodedPng onDisk = decodePng(image);
        ASSERT_FALSE(inPdf.failure) << page;
        ASSERT_FALSE(onDisk.failure) << page;
        EXPECT_EQ(inPdf.width, onDisk.width);
        EXPECT_EQ(inPdf.height, onDisk.height);
        EXPECT_TRUE(inPdf.rgba == onDisk.rgba) << "page " << page;
    }

    // At its printed size: the page image states the default 200 dpi, and the
    // page is 72 points an inch of it.
    PngChunks first;
    ASSERT_EQ(readPngChunks(samples[0].second, first), std::nullopt);
    EXPECT_EQ(first.dpiAcross, 200);
    EXPECT_EQ(first.dpiDown, 200);
    double width = 0;
    double height = 0;
    const std::size_t at = info->find("Page size:");
    ASSERT_NE(at, std::string::npos) << *info;
    ASSERT_EQ(std::sscanf(info->c_str() + at, "Page size: %lf x %lf pts", &width, &height), 2) << *info;
    EXPECT_NEAR(width, first.width * 0.36, 0.01) << *info;
    EXPECT_NEAR(height, first.height * 0.36, 0.01) << *info;
}

TEST(ConsoleEdition, APageMissingIsSaidAndTheNextRunMakesThePdf) {
    site::SiteOptions faulty = smallSite(2, {{1, 2}, {1, 1}});
    faulty.fault404 = {"A002_07"};
    const auto out = freshFolder("out");
    const fs::path pdf = out / "tsn_20261212.pdf";
    {
        site::SampleSite site(faulty);
        const Outcome run = runGet(args(site, out));
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        // Asked: 3 pages of 43 files, 2 section PDFs and the whole paper's.
        EXPECT_TRUE(contains(run.out, "共 132 个文件：")) << run.out;
        EXPECT_EQ(run.outLines().back(), "失败 整期 PDF 未生成：1 页缺失");
        EXPECT_FALSE(fs::exists(pdf));
    }
    site::SiteOptions mended = faulty;
    mended.fault404.clear();
    site::SampleSite site(mended);
    const Outcome again = runGet(args(site, out));
    EXPECT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_EQ(again.outLinesContaining("整期 PDF -> " + pdf.string()), 1u);
    EXPECT_TRUE(fs::exists(pdf));

    // Turned off, it is neither made nor counted.
    const auto other = freshFolder("other");
    std::vector<std::string> without = args(site, other);
    without.insert(without.begin(), "--no-edition-pdf");
    const Outcome off = runGet(without);
    EXPECT_EQ(off.code, 0) << off.out << off.err;
    EXPECT_TRUE(contains(off.out, "共 131 个文件：已保存 131 个，失败 0 个")) << off.out;
    EXPECT_FALSE(fs::exists(other / "tsn_20261212.pdf"));
}

}  // namespace
}  // namespace pagiro::test
