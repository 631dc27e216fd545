// pagiro-get from the viewer address to every tile, page image and PDF on
// disk, and what it says and returns when something is missing.

#include "console_fixture.h"

namespace pagiro::test {
namespace {

TEST(ConsoleDownload, AllSavesEveryTilePageImageAndPdfAndSaysSoPageByPage) {
    site::SiteOptions options = smallSite(6, {{1, 2}});
    site::SampleSite site(options);
    const auto out = freshFolder("out");

    const Outcome run = runGet({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)});
    ASSERT_EQ(run.code, 0) << run.out << run.err;

    for (const site::SiteSection& section : site.sections()) {
        for (int page = 1; page <= 2; ++page) {
            for (int tile = 1; tile <= 42; ++tile) {
                const auto path = out / section.name / std::to_string(page) / tileFileName(tile);
                ASSERT_EQ(fileBytes(path), site.tileBytes(site::pageCode(section, page), tile)) << path;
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
    EXPECT_EQ(filesEndingIn(out, ".pdf").size(), 6u);
    EXPECT_TRUE(filesEndingIn(out, ".tmp").empty());
    // One line per page and per PDF, the summary, and nothing else.
    EXPECT_EQ(run.outLinesContaining(" 页：完成 -> "), 12u);
    EXPECT_EQ(run.outLinesContaining("：PDF -> "), 6u);
    EXPECT_EQ(run.outLines().back(), "共 522 个文件：已保存 522 个，失败 0 个");
    EXPECT_EQ(run.outLines().size(), 12u + 6u + 1u);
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

    const auto lines = run.outLines();
    ASSERT_GE(lines.size(), 6u);
    const std::vector<std::string> summary(lines.end() - 6, lines.end());
    // Tiles, page images and PDFs: 87 files for each section of two pages.
    EXPECT_EQ(summary[0], "共 348 个文件：已保存 214 个，失败 134 个");
    EXPECT_EQ(summary[1], "失败 " + (out / names[1] / "2" / "0-4.png").string() + "：HTTP 404");
    const std::string noMarker = "42 个文件没有加入下载（内容不符：nextPagePreloadImageURL）";
    EXPECT_EQ(summary[2], "失败 " + names[2] + " 第 1 页：" + noMarker);
    EXPECT_TRUE(summary[3].starts_with("失败 " + names[3] + "：页码范围无效")) << summary[3];
    EXPECT_EQ(summary[4], "失败 " + names[4] + " 第 1 页：" + noMarker);
    EXPECT_EQ(summary[5], "失败 " + names[4] + " 第 2 页：" + noMarker);
    EXPECT_EQ(run.outLinesContaining(names[1] + " 第 2 页：不完整（1 个文件下载失败）"), 1u);

    EXPECT_FALSE(std::filesystem::exists(out / names[1] / "2.png"));
    EXPECT_TRUE(std::filesystem::exists(out / names[1] / "1.png"));
    EXPECT_TRUE(std::filesystem::exists(out / names[2] / "2.png"));
    EXPECT_TRUE(std::filesystem::exists(out / (names[0] + ".pdf")));
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_FALSE(std::filesystem::exists(out / (names[i] + ".pdf")));
}

TEST(ConsoleDownload, QuietSaysOnlyTheSummaryWhenNothingFailed) {
    site::SampleSite site(smallSite(1, {{1, 2}}));
    const auto out = freshFolder("out");
    const Outcome run =
        runGet({"--quiet", "--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "共 87 个文件：已保存 87 个，失败 0 个\n");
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
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "共 87 个文件：已保存 85 个，失败 2 个");
    EXPECT_TRUE(lines.back().starts_with("失败 " + name + " 第 1 页：无法拼接：")) << lines.back();
    EXPECT_EQ(fileBytes(root / "victim"), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_FALSE(std::filesystem::exists(out / (name + ".pdf")));
}

TEST(ConsoleDownload, NamedSectionsByNameOrCodeAreTheOnlyOnesFetched) {
    site::SiteOptions options = smallSite(4, {{1, 1}});
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    const auto& sections = site.sections();

    const Outcome run = runGet({"--site", site.origin(), "--out", out.string(), viewerAddress(site), sections[3].name,
                                sections[1].code, sections[3].code});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.outLines().back(), "共 88 个文件：已保存 88 个，失败 0 个");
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

    const Outcome run = runGet({"--site", site.origin(), "--out", out.string(), "--list", viewerAddress(site)});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto& s = site.sections();
    EXPECT_EQ(run.outLines(), (std::vector<std::string>{"1\tA\t" + s[0].name + "\t1-12", "2\tB\t" + s[1].name + "\t3-4",
                                                        "3\tC\t" + s[2].name + "\t1-1"}));
    EXPECT_EQ(site.totalRequests(), 2u);  // the viewer page and the section script
    EXPECT_TRUE(std::filesystem::is_empty(out));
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

    const Outcome help = runGet({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("用法：pagiro-get [--site URL] [--out DIR] [--quiet] [--list] VIEWER_URL")) << help.out;
    EXPECT_EQ(help.err, "");
}

}  // namespace
}  // namespace pagiro::test
