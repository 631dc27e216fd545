// "批量下载此页" from the viewer address to every tile, page image and PDF on
// disk, and what the user is told when something goes wrong.

#include <algorithm>

#include "app_fixture.h"

namespace pagiro::test {
namespace {

// Every tile of the section is on disk byte for byte, and no ".tmp" is left.
void expectSectionOnDisk(const site::SampleSite& site, std::size_t section, const std::filesystem::path& folder) {
    const site::SiteSection& s = site.sections()[section];
    for (int page = s.firstPage; page <= s.lastPage; ++page) {
        for (int tile = 1; tile <= 42; ++tile) {
            const std::string name = std::to_string((tile - 1) / 7) + "-" + std::to_string((tile - 1) % 7) + ".png";
            const auto path = folder / std::to_string(page) / name;
            ASSERT_EQ(fileBytes(path), site.tileBytes(site::pageCode(s, page), tile)) << path;
        }
    }
    EXPECT_TRUE(filesEndingIn(folder, ".tmp").empty());
}

std::size_t sectionIndexNamed(const App& app, const std::string& name) {
    const auto& sections = app.sections();
    return static_cast<std::size_t>(
        std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.name == name; }) -
        sections.begin());
}

TEST(AppBatch, SavesEveryTilePageImageAndTheSectionPdf) {
    site::SiteOptions options = quietSite();
    options.sections = 6;
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    ProgramRun run(site, out);
    run.list(site);
    const std::size_t section = 3;  // four pages
    const std::string name = site.sections()[section].name;
    run.app->downloadSection(section);
    ASSERT_TRUE(run.settle());

    expectSectionOnDisk(site, section, out / name);
    EXPECT_EQ(run.app->tasks().size(), 4u * 42u);
    EXPECT_EQ(run.countTasks(TaskState::finished), 4u * 42u);
    EXPECT_EQ(run.ui.status(), message::allDone);
    EXPECT_EQ(run.ui.downloadsShown, 1);
    // The status texts of a batch, in order.
    const auto& history = run.ui.statusHistory;
    const auto reading = std::find(history.begin(), history.end(), message::readingTasks);
    ASSERT_NE(reading, history.end());
    EXPECT_EQ(std::count(reading, history.end(), message::addingTasks), 4);
    EXPECT_NE(std::find(reading, history.end(), message::batchDone), history.end());

    ASSERT_TRUE(run.ui.runUntil([&] { return run.ui.savedSections.size() == 1; }));
    for (int page = 1; page <= 4; ++page) EXPECT_TRUE(std::filesystem::exists(out / name / (std::to_string(page) + ".png")));
    EXPECT_EQ(run.ui.savedSections[0].second, out / (name + ".pdf"));
    EXPECT_TRUE(std::filesystem::exists(out / (name + ".pdf")));
    EXPECT_EQ(run.ui.pageReports.size(), 4u);
}

TEST(AppBatch, AFailedTileStaysWithItsCauseAndTheAnnouncementCountsIt) {
    site::SiteOptions options = quietSite();
    options.fault404 = {"D002_05"};
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    ProgramRun run(site, out);
    run.list(site);
    ASSERT_EQ(site.sections()[3].code, "D");
    run.app->downloadSection(3);
    ASSERT_TRUE(run.settle());

    EXPECT_EQ(run.ui.status(), std::string(message::allDone) + "（1 个文件下载失败）");
    ASSERT_EQ(run.countTasks(TaskState::failed), 1u);
    const TaskList& tasks = run.app->tasks();
    const Task* failed = tasks.findByTarget(out / site.sections()[3].name / "2" / "0-4.png");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->state, TaskState::failed);
    EXPECT_EQ(describe(*failed->failure), "HTTP 404");
    EXPECT_FALSE(std::filesystem::exists(failed->target));

    // The incomplete page is named, has no image, and the section has no PDF.
    const auto incomplete = std::find_if(run.ui.pageReports.begin(), run.ui.pageReports.end(),
                                         [](const PageReport& r) { return r.page.page == 2; });
    ASSERT_NE(incomplete, run.ui.pageReports.end());
    EXPECT_EQ(incomplete->failedTiles, 1u);
    EXPECT_TRUE(incomplete->image.empty());
    EXPECT_FALSE(std::filesystem::exists(out / site.sections()[3].name / "2.png"));
    EXPECT_TRUE(std::filesystem::exists(out / site.sections()[3].name / "1.png"));
    EXPECT_FALSE(std::filesystem::exists(out / (site.sections()[3].name + ".pdf")));
    // A later batch does not forget it.
    run.app->downloadSection(4);
    ASSERT_TRUE(run.settle());
    EXPECT_EQ(run.ui.status(), std::string(message::allDone) + "（1 个文件下载失败）");
}

TEST(AppBatch, ASecondBatchWaitsInLineAndAddsNoSecondOwner) {
    site::SampleSite site(quietSite());
    const auto out = freshFolder("out");
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(4);
    run.app->downloadSection(4);
    run.app->downloadSection(5);
    // Listing again during the batches changes nothing they queue.
    run.app->fetchList(site.url(site::viewerPath()));
    ASSERT_TRUE(run.settle());

    EXPECT_EQ(run.app->tasks().size(), 2u * 4u * 42u);
    for (const auto& [target, count] : site.requestCounts()) {
        if (target.starts_with(site::tileDirectory())) {
            EXPECT_EQ(count, 1u) << target;
        }
    }
    expectSectionOnDisk(site, 4, out / site.sections()[4].name);
    expectSectionOnDisk(site, 5, out / site.sections()[5].name);
}

TEST(AppBatch, HostileNamesStayInsideTheOutputFolderEachInItsOwnFolder) {
    site::SiteOptions options = quietSite();
    options.sections = 1;
    options.pages = {{1, 1}};
    options.hostileNames = true;
    site::SampleSite site(options);
    const auto root = freshFolder("root");
    const auto out = root / "out";
    std::filesystem::create_directories(out);
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadAllSections();
    ASSERT_TRUE(run.settle(std::chrono::seconds(120)));

    EXPECT_EQ(run.countTasks(TaskState::finished), site.sections().size() * 42u);
    // One folder per section, all directly inside the output folder.
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        if (entry.is_directory()) folders.push_back(entry.path());
    }
    EXPECT_EQ(folders.size(), site.sections().size());
    for (const auto& entry : std::filesystem::directory_iterator(root)) EXPECT_EQ(entry.path(), out);
    EXPECT_NE(sectionIndexNamed(*run.app, "a/b"), run.app->sections().size());
}

// A file where the section's folder would go is nobody's to overwrite: it is
// kept aside under a name of its own, and the section gets its folder.
TEST(AppBatch, AFileInTheWayOfTheSectionFolderIsKeptAside) {
    site::SampleSite site(quietSite());
    const auto out = freshFolder("out");
    const std::string name = site.sections()[4].name;
    std::ofstream(out / name) << "in the way";
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(4);
    ASSERT_TRUE(run.settle());

    EXPECT_EQ(run.countTasks(TaskState::finished), 4u * 42u);
    EXPECT_EQ(run.ui.status(), message::allDone);
    expectSectionOnDisk(site, 4, out / name);
    EXPECT_EQ(fileBytes(out / (name + "_旧")), std::vector<std::uint8_t>({'i', 'n', ' ', 't', 'h', 'e', ' ', 'w', 'a', 'y'}));
    ASSERT_EQ(run.ui.eventsOf<FolderMovedAside>().size(), 1u);
    EXPECT_TRUE(run.ui.statusHistory.end() !=
                std::find(run.ui.statusHistory.begin(), run.ui.statusHistory.end(),
                          message::movedAside(run.ui.eventsOf<FolderMovedAside>()[0])));
}

// The end counts everything asked for: files that failed, and pages whose
// tiles were never queued because their document gave no tile address.
TEST(AppBatch, TheEndCountsPagesThatWereNeverQueued) {
    site::SiteOptions options = quietSite();
    options.fault404 = {"D002_05"};
    options.faultNoMarker = {"D001", "D003"};
    site::SampleSite site(options);
    ProgramRun run(site, freshFolder("out"));
    run.list(site);
    run.app->downloadSection(3);
    ASSERT_TRUE(run.settle());

    EXPECT_EQ(run.ui.status(), std::string(message::allDone) + "（1 个文件下载失败，2 页没有加入下载）");
    const auto settled = run.ui.eventsOf<AllSettled>();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].counts.pagesNotQueued, 2u);
    EXPECT_EQ(run.ui.eventsOf<PageNotQueued>().size(), 2u);
    EXPECT_EQ(run.ui.eventsOf<PageQueued>().size(), 2u);
}

// A page image that cannot be written is counted at the end, and its ".tmp",
// a link to a file elsewhere, is neither followed nor touched.
TEST(AppBatch, APageImageThatCannotBeWrittenIsCountedAndNothingIsWrittenThroughALink) {
    site::SampleSite site(quietSite());
    const auto root = freshFolder("root");
    const auto out = root / "out";
    const std::string name = site.sections()[3].name;
    {
        // The tiles first, without their pages.
        AppSettings tilesOnly = settingsFor(site, out);
        tilesOnly.assemblePages = false;
        ProgramRun first(std::move(tilesOnly));
        first.list(site);
        first.app->downloadSection(3);
        ASSERT_TRUE(first.settle());
    }
    { std::ofstream(root / "victim") << "keep me"; }
    std::filesystem::create_symlink(root / "victim", out / name / "2.png.tmp");
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(3);
    ASSERT_TRUE(run.settle());

    EXPECT_EQ(run.ui.status(), std::string(message::allDone) + "（1 页无法拼接）");
    EXPECT_EQ(fileBytes(root / "victim"), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_FALSE(std::filesystem::exists(out / name / "2.png"));
    EXPECT_TRUE(std::filesystem::exists(out / name / "1.png"));
    EXPECT_FALSE(std::filesystem::exists(out / (name + ".pdf")));
    EXPECT_TRUE(run.ui.savedSections.empty());
}

}  // namespace
}  // namespace pagiro::test
