// "全部开始" tries again every step that failed, not only the tiles: a page
// whose document came without its tiles, a page image and a PDF that could
// not be written. And rows keep moving after "全部暂停".

#include "app_fixture.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

site::SiteOptions oneSection(std::vector<site::PageRange> pages) {
    site::SiteOptions options = quietSite();
    options.sections = 1;
    options.pages = std::move(pages);
    options.tileKb = 8;
    return options;
}

TEST(AppRetry, StartAllTriesAgainEveryStepThatFailed) {
    struct Case {
        const char* what;
        site::SiteOptions site;
        // Something in the way, made once the section's folder is claimed
        // and gone before "全部开始"; empty: the site itself fails once.
        std::string blocked;
        std::size_t (*missing)(const SettleCounts&);
    };
    site::SiteOptions slowLastTile = oneSection({{1, 1}});
    slowLastTile.slowTiles = {"*_42"};
    slowLastTile.slowTileMs = 1500;
    site::SiteOptions documentOnce = oneSection({{1, 2}});
    documentOnce.faultNoMarkerOnce = {"*002"};
    const Case cases[] = {
        {"a page document without its tiles", documentOnce, "", [](const SettleCounts& c) { return c.pagesNotQueued; }},
        {"a page image that could not be written", slowLastTile, "SECTION/1.png.tmp", [](const SettleCounts& c) { return c.failed(OutputKind::pageImage); }},
        {"a PDF that could not be written", oneSection({{1, 1}}), "SECTION.pdf.tmp",
         [](const SettleCounts& c) { return c.failed(OutputKind::sectionPdf); }},
        {"the whole paper's PDF that could not be written", oneSection({{1, 1}}), "tsn_20261212.pdf.tmp",
         [](const SettleCounts& c) { return c.failed(OutputKind::editionPdf); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site::SampleSite site(c.site);
        const auto out = freshFolder("out");
        const std::string name = site.sections()[0].name;
        std::string blocked = c.blocked;
        if (const auto at = blocked.find("SECTION"); at != std::string::npos) blocked.replace(at, 7, name);
        ProgramRun run(site, out);
        run.list(site);
        run.app->downloadSection(0);
        if (!blocked.empty()) {
            // A folder where the ".tmp" of the image or PDF must go.
            ASSERT_TRUE(run.ui.runUntil([&] { return !run.ui.eventsOf<PageQueued>().empty(); }));
            fs::create_directories(out / blocked);
        }
        ASSERT_TRUE(run.ui.runUntil([&] { return !run.ui.eventsOf<AllSettled>().empty(); }, std::chrono::seconds(60)));
        const SettleCounts first = run.ui.eventsOf<AllSettled>().back().counts;
        EXPECT_EQ(c.missing(first), 1u);
        EXPECT_FALSE(first.complete());

        if (!blocked.empty()) fs::remove_all(out / blocked);
        run.app->startAllTasks();
        if (!run.ui.runUntil([&] { return run.ui.eventsOf<AllSettled>().size() == 2; }, std::chrono::seconds(20))) {
            ADD_FAILURE() << "nothing was tried again";
            continue;
        }
        EXPECT_TRUE(run.ui.eventsOf<AllSettled>().back().counts.complete()) << run.ui.status();
        EXPECT_TRUE(fs::exists(out / (name + ".pdf")));
        EXPECT_TRUE(fs::exists(out / "tsn_20261212.pdf"));
        // The run of the edition ended each time with its own counts.
        const auto ended = run.ui.eventsOf<EditionRunEnded>();
        ASSERT_EQ(ended.size(), 2u);
        EXPECT_FALSE(ended[0].counts.complete());
        EXPECT_TRUE(ended[1].counts.complete());
    }
}

TEST(AppRetry, AfterPauseAllTheRowsOfASectionAskedForNextKeepMoving) {
    // One page a section: nothing of the paused one is queued after the pause.
    site::SiteOptions options = oneSection({{1, 1}});
    options.sections = 6;
    options.slowTiles = {"*"};
    options.slowTileMs = 4000;
    site::SampleSite site(options);
    ProgramRun run(site, freshFolder("out"));
    run.list(site);
    run.app->downloadSection(5);
    ASSERT_TRUE(run.ui.runUntil([&] { return run.countTasks(TaskState::running) > 0; }));
    run.app->pauseAllTasks();

    run.app->downloadSection(4);
    const std::string next = site.sections()[4].name;
    const auto moving = [&] {
        for (std::size_t row = 0; row < run.app->tasks().size(); ++row) {
            const Task& task = run.app->tasks().at(row);
            if (task.section == next && task.elapsedSeconds > 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(run.ui.runUntil(moving, std::chrono::seconds(20)));
    run.app->pauseAllTasks();
}

}  // namespace
}  // namespace pagiro::test
