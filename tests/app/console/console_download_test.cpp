// pagiro-get from the viewer address to every tile, page image and PDF on
// disk, and what it says and returns when something is missing.

#include <tuple>

#include "base/format.h"
#include "console_fixture.h"

namespace pagiro::test {
namespace {

TEST(ConsoleDownload, AllSavesEveryTilePageImageAndPdfAndSaysSoPageByPage) {
    site::SiteOptions options = smallSite(6, {{1, 2}});
    site::SampleSite site(options);
    const auto out = freshFolder("out");

    const Outcome run = runGet({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)});
    ASSERT_EQ(run.code, 0) << run.out << run.err;

    std::int64_t tileBytes = 0;
    for (const site::SiteSection& section : site.sections()) {
        for (int page = 1; page <= 2; ++page) {
            for (int tile = 1; tile <= 42; ++tile) {
                const auto path = out / section.name / std::to_string(page) / tileFileName(tile);
                const auto bytes = site.tileBytes(site::pageCode(section, page), tile);
                ASSERT_EQ(fileBytes(path), bytes) << path;
                tileBytes += static_cast<std::int64_t>(bytes.size());
            }
            const auto image = out / section.name / (std::to_string(page) + ".png");
            EXPECT_TRUE(std::filesystem::exists(image));
            EXPECT_EQ(
                run.outLinesContaining(section.name + " 第 " + std::to_string(page) + " 页：完成 -> " + image.string()),
                1u);
        }
        EXPECT_TRUE(std::filesystem::exists(out / (section.name + ".pdf")));
    }
    EXPECT_EQ(filesEndingIn(out, ".png").size(), 6u * 2u * 43u);
    EXPECT_EQ(filesEndingIn(out, ".pdf").size(), 7u);
    EXPECT_TRUE(filesEndingIn(out, ".tmp").empty());
    // One line per page and per PDF, the summary, and nothing else.
    EXPECT_EQ(run.outLinesContaining(" 页：完成 -> "), 12u);
    EXPECT_EQ(run.outLinesContaining("：PDF -> "), 6u);
    // And the whole paper's.
    EXPECT_EQ(run.outLinesContaining("整期 PDF -> " + (out / "tsn_20261212.pdf").string()), 1u);
    const auto lines = run.outLines();
    ASSERT_EQ(lines.size(), 12u + 6u + 1u + 2u);
    EXPECT_EQ(lines[lines.size() - 2], "共 523 个文件：已保存 523 个，失败 0 个");
    EXPECT_TRUE(lines.back().starts_with("用时 ")) << lines.back();
    EXPECT_TRUE(contains(lines.back(), "，收到 " + formatAmount(tileBytes) + "，平均 ")) << lines.back();
    EXPECT_EQ(run.err, "");
}

TEST(ConsoleDownload, WhatIsMissingIsNamedWithItsCauseAndTheRunFails) {
    // A: whole. B: one tile answers 404. C, E: page documents that do not say
    // where their tiles are, so those tiles are never queued, which must not
    // pass for success (E, the last batch, queues nothing at all). D: a page
    // range that cannot be read.
    site::SiteOptions options = smallSite(5, {{1, 2}, {1, 2}, {1, 2}, {3, 2}, {1, 2}});
    options.fault404 = {"B002_05"};
    options.faultNoMarker = {"C001", "E001", "E002"};
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    std::vector<std::string> names;
    for (const auto& section : site.sections()) names.push_back(section.name);

    // A pause after each page long enough that the earlier tiles have
    // settled when the last batch ends having queued nothing: then no
    // completion announcement comes, and the run must end all the same.
    const Outcome run = runGet({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)},
                               {[](AppSettings& settings) {
                                   quickPace(settings);
                                   settings.pauseAfterPage = std::chrono::milliseconds(200);
                               }});
    EXPECT_EQ(run.code, 1) << run.out << run.err;

    // Every file that is not on disk has its line with its cause: the tile,
    // the page image and the PDF that could not be made without it, pages
    // and sections never queued.
    const auto lines = run.outLines();
    ASSERT_GE(lines.size(), 12u);
    const std::vector<std::string> summary(lines.end() - 12, lines.end());
    const auto pdf = [&](std::size_t i) { return (out / (names[i] + ".pdf")).string(); };
    const std::string noMarker = "43 个文件没有加入下载（内容不符：nextPagePreloadImageURL）";
    const std::vector<std::string> expected = {
        // Tiles, page images and PDFs: 87 files for each section of two
        // pages, the PDF alone for the section whose pages are unknown, and
        // the whole paper's PDF.
        "共 350 个文件：已保存 214 个，失败 136 个",
        summary[1],
        "失败 " + (out / names[1] / "2" / "0-4.png").string() + "：HTTP 404",
        "失败 " + (out / names[1] / "2.png").string() + "：没有拼接（1 个文件下载失败）",
        "失败 " + pdf(1) + "：没有生成（1 页没有整页图片）",
        "失败 " + names[2] + " 第 1 页：" + noMarker,
        "失败 " + pdf(2) + "：没有生成（1 页没有整页图片）",
        summary[7],
        "失败 " + names[4] + " 第 1 页：" + noMarker,
        "失败 " + names[4] + " 第 2 页：" + noMarker,
        "失败 " + pdf(4) + "：没有生成（2 页没有整页图片）",
        "失败 整期 PDF 未生成：5 页缺失",
    };
    EXPECT_EQ(summary, expected);
    EXPECT_TRUE(summary[1].starts_with("用时 ")) << summary[1];
    EXPECT_TRUE(summary[7].starts_with("失败 " + names[3] + "：1 个文件没有加入下载（页码范围无效")) << summary[7];
    EXPECT_EQ(run.outLinesContaining(names[1] + " 第 2 页：不完整（1 个文件下载失败）"), 1u);

    EXPECT_FALSE(std::filesystem::exists(out / names[1] / "2.png"));
    EXPECT_TRUE(std::filesystem::exists(out / names[1] / "1.png"));
    EXPECT_TRUE(std::filesystem::exists(out / names[2] / "2.png"));
    EXPECT_TRUE(std::filesystem::exists(out / (names[0] + ".pdf")));
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_FALSE(std::filesystem::exists(out / (names[i] + ".pdf")));
}

TEST(ConsoleDownload, QuietSaysNothingWhenNothingFailed) {
    site::SampleSite site(smallSite(1, {{1, 2}}));
    const auto out = freshFolder("out");
    // Without --site too: which site is used is not said either.
    const Outcome run = runGet({"--quiet", "--out", out.string(), "--all", viewerAddress(site)});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(filesEndingIn(out, ".png").size(), 2u * 43u);
}

// Exit 0 only when every file asked for is on disk: a page image that cannot
// be written (its ".tmp" is a link elsewhere) fails the run, and the summary
// counts it and names it.
TEST(ConsoleDownload, APageImageThatCannotBeWrittenFailsTheRun) {
    site::SampleSite site(smallSite(1, {{1, 2}}));
    const auto root = freshFolder("root");
    const auto out = root / "out";
    const std::string name = site.sections()[0].name;
    // The tiles first, without their pages.
    runGet({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)},
           {[](AppSettings& settings) {
               quickPace(settings);
               settings.assemblePages = false;
           }});
    { std::ofstream(root / "victim") << "keep me"; }
    std::filesystem::create_symlink(root / "victim", out / name / "1.png.tmp");

    const Outcome run = runGet({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)});
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    const auto lines = run.outLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[lines.size() - 5], "共 88 个文件：已保存 1 个，已在磁盘上 84 个，失败 3 个");
    EXPECT_TRUE(lines[lines.size() - 3].starts_with("失败 " + (out / name / "1.png").string() + "：无法拼接："))
        << lines[lines.size() - 3];
    EXPECT_EQ(lines[lines.size() - 2], "失败 " + (out / (name + ".pdf")).string() + "：没有生成（1 页没有整页图片）");
    EXPECT_EQ(lines.back(), "失败 整期 PDF 未生成：1 页缺失");
    EXPECT_EQ(fileBytes(root / "victim"), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_FALSE(std::filesystem::exists(out / (name + ".pdf")));
}

// A run that finds an earlier one's work says so before it begins, fetches
// none of it again, and counts it apart from what it saves itself.
TEST(ConsoleDownload, AResumedRunSaysWhatIsOnDiskFirstAndCountsItApart) {
    site::SampleSite site(smallSite(1, {{1, 2}}));
    const auto out = freshFolder("out");
    const std::vector<std::string> args = {"--site", site.origin(), "--out", out.string(), "--all",
                                           viewerAddress(site)};
    // The tiles first, without their pages.
    const Outcome tiles = runGet(args, {[](AppSettings& settings) {
                                     quickPace(settings);
                                     settings.assemblePages = false;
                                 }});
    // Only the tiles were asked for.
    ASSERT_TRUE(contains(tiles.out, "共 84 个文件：已保存 84 个，失败 0 个")) << tiles.out;

    const Outcome resumed = runGet(args);
    ASSERT_EQ(resumed.code, 0) << resumed.out << resumed.err;
    const auto lines = resumed.outLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "继续 4 个未完成的文件，84 个已在磁盘上");
    EXPECT_EQ(lines.end()[-2], "共 88 个文件：已保存 4 个，已在磁盘上 84 个，失败 0 个");
    EXPECT_TRUE(contains(lines.back(), "，收到 0 B，")) << lines.back();
    for (int page = 1; page <= 2; ++page) EXPECT_EQ(tileRequestsOfPage(site, site.sections()[0], page), 42u);

    const Outcome again = runGet(args);
    ASSERT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_EQ(again.outLines().front(), "全部 88 个文件已在磁盘上");
    EXPECT_EQ(again.outLines().end()[-2], "共 88 个文件：已保存 0 个，已在磁盘上 88 个，失败 0 个");
}

TEST(ConsoleDownload, NamedSectionsByNameOrCodeAreTheOnlyOnesFetched) {
    site::SiteOptions options = smallSite(4, {{1, 1}});
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    const auto& sections = site.sections();

    const Outcome run = runGet({"--site", site.origin(), "--out", out.string(), viewerAddress(site), sections[3].name,
                                sections[1].code, sections[3].code});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.outLines().end()[-2], "共 88 个文件：已保存 88 个，失败 0 个");
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const bool asked = i == 1 || i == 3;
        EXPECT_EQ(std::filesystem::exists(out / (sections[i].name + ".pdf")), asked) << sections[i].name;
        EXPECT_EQ(tileRequestsOfPage(site, sections[i], 1), asked ? 42u : 0u) << sections[i].name;
    }
}

TEST(ConsoleDownload, ListPrintsOrdinalCodeNameAndPagesAndFetchesNoPage) {
    site::SiteOptions options = smallSite(3, {{1, 12}, {3, 4}, {1, 1}});
    site::SampleSite site(options);
    const auto out = freshFolder("out");

    // Without --site: the site is the viewer address's own, and said.
    const Outcome run = runGet({"--out", out.string(), "--list", viewerAddress(site)});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "pagiro-get: 站点 " + site.origin() + "（取自网址；--site 可指定）\n");
    const auto& s = site.sections();
    EXPECT_EQ(run.outLines(), (std::vector<std::string>{"1\tA\t" + s[0].name + "\t1-12", "2\tB\t" + s[1].name + "\t3-4",
                                                        "3\tC\t" + s[2].name + "\t1-1"}));
    EXPECT_EQ(site.totalRequests(), 2u);  // the viewer page and the section script
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

// Without the Chinese language data a run that would read the pages says
// which packages to install and fetches nothing; --no-text and --list go on.
TEST(ConsoleDownload, WithoutLanguageDataTheRunSaysWhatToInstallAndEndsWith1UnlessNoText) {
    site::SiteOptions options = smallSite(1, {{1, 1}});
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    const auto empty = freshFolder("no-tessdata");
    const char* before = std::getenv("TESSDATA_PREFIX");
    const std::string kept = before ? before : "";
    ::setenv("TESSDATA_PREFIX", empty.c_str(), 1);
    const std::vector<std::string> common = {"--site", site.origin(), "--out", out.string(), "--all"};

    std::vector<std::string> args = common;
    args.push_back(viewerAddress(site));
    const Outcome refused = runGet(args);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(contains(refused.err, "tesseract-ocr-chi-sim tesseract-ocr-chi-sim-vert")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "--no-text")) << refused.err;
    EXPECT_EQ(site.totalRequests(), 0u);

    const Outcome listed = runGet({"--site", site.origin(), "--list", viewerAddress(site)});
    EXPECT_EQ(listed.code, 0) << listed.err;
    args.insert(args.begin(), "--no-text");
    const Outcome withoutText = runGet(args);
    EXPECT_EQ(withoutText.code, 0) << withoutText.err;

    if (before) {
        ::setenv("TESSDATA_PREFIX", kept.c_str(), 1);
    } else {
        ::unsetenv("TESSDATA_PREFIX");
    }
}

TEST(ConsoleDownload, WrongCommandLinesEndWithCode2BeforeAnythingIsFetched) {
    site::SiteOptions options = smallSite(2, {{1, 1}});
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    const std::string origin = site.origin();
    const std::string path = site::viewerPath();
    const std::string hostPort = origin.substr(std::string("http://").size());

    struct Case {
        std::vector<std::string> args;
        std::string said;  // on err
    };
    const std::vector<Case> cases = {
        {{viewerAddress(site), "--all", "--bogus"}, "未知选项：--bogus"},
        {{"--all"}, "缺少版面浏览页的网址"},
        {{viewerAddress(site)}, "请指定要下载的版面"},
        {{viewerAddress(site), "--all", site.sections()[0].name}, "--all"},
        {{"--site", "ftp://127.0.0.1", viewerAddress(site), "--all"}, "站点不是 http 或 https 网址：ftp://127.0.0.1"},
        {{"--site", "not a site", viewerAddress(site), "--all"}, "站点不是 http 或 https 网址"},
        // Not an address at all is said as such, with or without --site.
        {{"ftp://" + hostPort + path, "--all"}, "不是网址（须以 http:// 或 https:// 开头）：ftp://"},
        {{"--site", origin, path.substr(1), "--all"}, "不是网址"},
        // Addresses that only look like the site's.
        {{"http://" + hostPort + "@evil.test" + path, "--all"}, "网址不在站点 " + origin + " 上"},
        {{"http://evil.test" + path + "&u=" + origin + "/", "--all"}, "网址不在站点"},
        {{"https://" + hostPort + path, "--all"}, "网址不在站点"},
        {{"http://127.0.0.1.evil.test:" + std::to_string(site.port()) + path, "--all"}, "网址不在站点"},
        {{"http://127.0.0.1:" + std::to_string(site.port() == 1 ? 2 : site.port() - 1) + path, "--all"},
         "网址不在站点"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--out", out.string()};
        if (c.args.front() != "--site") args.insert(args.begin(), {"--site", origin});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = runGet(args);
        EXPECT_EQ(run.code, 2) << c.args.front();
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
    }
    EXPECT_EQ(site.totalRequests(), 0u);

    // A section the edition does not have is named; nothing but the listing is fetched.
    const Outcome unknown = runGet(
        {"--site", origin, "--out", out.string(), viewerAddress(site), site.sections()[0].name, "没有的版", "Z"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(contains(unknown.err, "没有这个版面：没有的版")) << unknown.err;
    EXPECT_TRUE(contains(unknown.err, "没有这个版面：Z")) << unknown.err;
    EXPECT_EQ(site.totalRequests(), 2u);
    // Nothing: the lock that kept a second run off the folder went with the run.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 0);

}

// The help speaks the locale's language: Chinese under a Chinese one,
// English under any other, never both.
TEST(ConsoleDownload, HelpIsChineseUnderAChineseLocaleAndEnglishOtherwise) {
    const char* before = std::getenv("LC_ALL");
    const std::string kept = before ? before : "";
    for (const auto& [locale, first, other] :
         {std::tuple{"zh_CN.UTF-8", "用法：pagiro-get [--site URL] [--out DIR] [--quiet] [--no-edition-pdf] [--no-text] [--list] VIEWER_URL", "Usage"},
          std::tuple{"C.UTF-8", "Usage: pagiro-get [--site URL] [--out DIR] [--quiet] [--no-edition-pdf] [--no-text] [--list] VIEWER_URL", "用法"}}) {
        ::setenv("LC_ALL", locale, 1);
        const Outcome help = runGet({"--help"});
        EXPECT_EQ(help.code, 0);
        EXPECT_TRUE(help.out.starts_with(first)) << help.out;
        EXPECT_FALSE(contains(help.out, other)) << help.out;
        EXPECT_EQ(help.err, "");
    }
    if (before) {
        ::setenv("LC_ALL", kept.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

}  // namespace
}  // namespace pagiro::test
