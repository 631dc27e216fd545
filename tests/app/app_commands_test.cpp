// The task menu and the double-click, and closing in the middle of it all.

#include <algorithm>

#include "app_fixture.h"

namespace pagiro::test {
namespace {

std::vector<TaskId> idsIn(const App& app, TaskState state) {
    std::vector<TaskId> ids;
    for (std::size_t row = 0; row < app.tasks().size(); ++row) {
        if (app.tasks().at(row).state == state) ids.push_back(app.tasks().at(row).id);
    }
    return ids;
}

// A site slow enough that tasks are still running when the test acts.
site::SiteOptions slowSite() {
    site::SiteOptions options = quietSite();
    options.latencyMs = 300;
    return options;
}

TEST(AppCommands, PauseAllThenStartAllFinishesEveryTile) {
    site::SampleSite site(slowSite());
    const auto out = freshFolder("out");
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(5);
    ASSERT_TRUE(run.ui.runUntil([&] { return run.countTasks(TaskState::running) >= 42; }));

    run.app->pauseAllTasks();
    EXPECT_EQ(run.countTasks(TaskState::running), 0u);
    const std::size_t paused = run.countTasks(TaskState::paused);
    EXPECT_GT(paused, 0u);
    // Paused tasks keep their ".tmp" and do not count as done.
    run.ui.advance(std::chrono::seconds(5));
    EXPECT_EQ(run.countTasks(TaskState::paused), paused);
    EXPECT_NE(run.ui.status(), message::allDone);

    run.app->startAllTasks();
    EXPECT_EQ(run.countTasks(TaskState::paused), 0u);
    ASSERT_TRUE(run.settle());
    EXPECT_EQ(run.countTasks(TaskState::finished), 4u * 42u);
    EXPECT_TRUE(filesEndingIn(out, ".tmp").empty());
}

TEST(AppCommands, SingleTaskCommandsActOnTheTaskNamedAndNothingElse) {
    site::SampleSite site(slowSite());
    const auto out = freshFolder("out");
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(5);
    ASSERT_TRUE(run.ui.runUntil([&] { return run.countTasks(TaskState::running) >= 2; }));

    // Nothing selected: nothing happens.
    const std::size_t before = run.app->tasks().size();
    run.app->pauseTask(std::nullopt);
    run.app->startTask(std::nullopt);
    run.app->deleteTask(std::nullopt);
    run.app->activateTask(std::nullopt);
    run.app->openTaskFolder(std::nullopt);
    EXPECT_EQ(run.app->tasks().size(), before);
    EXPECT_TRUE(run.ui.openedFiles.empty());

    const TaskId first = idsIn(*run.app, TaskState::running)[0];
    const TaskId second = idsIn(*run.app, TaskState::running)[1];
    run.app->pauseTask(first);
    EXPECT_EQ(run.app->tasks().find(first)->state, TaskState::paused);
    run.app->startTask(first);
    EXPECT_EQ(run.app->tasks().find(first)->state, TaskState::running);

    // Deleting removes the row and its ".tmp", and nothing else.
    run.app->pauseTask(second);
    const auto target = run.app->tasks().find(second)->target;
    run.app->deleteTask(second);
    EXPECT_EQ(run.app->tasks().find(second), nullptr);
    EXPECT_EQ(run.app->tasks().size(), before - 1);
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));

    run.app->openTaskFolder(first);
    ASSERT_EQ(run.ui.openedFolders.size(), 1u);
    EXPECT_EQ(run.ui.openedFolders[0], run.app->tasks().find(first)->target.parent_path());

    ASSERT_TRUE(run.settle());
    // The deleted tile's page is incomplete: no image, and the user is told.
    EXPECT_TRUE(std::any_of(run.ui.pageReports.begin(), run.ui.pageReports.end(),
                            [](const PageReport& r) { return r.failedTiles == 1; }));
    // A double-click on a finished tile of an assembled page opens the page.
    ASSERT_TRUE(run.ui.runUntil([&] { return run.ui.pageReports.size() == 4; }));
    const auto finished = idsIn(*run.app, TaskState::finished);
    const auto assembled = std::find_if(finished.begin(), finished.end(), [&](TaskId id) {
        return std::filesystem::exists(run.app->tasks().find(id)->target.parent_path().string() + ".png");
    });
    ASSERT_NE(assembled, finished.end());
    run.app->activateTask(*assembled);
    ASSERT_EQ(run.ui.openedFiles.size(), 1u);
    EXPECT_EQ(run.ui.openedFiles[0].extension(), ".png");
    EXPECT_EQ(run.ui.openedFiles[0].parent_path(), run.app->tasks().find(*assembled)->target.parent_path().parent_path());
}

TEST(AppCommands, AFailedTaskIsRetriedByStart) {
    site::SiteOptions options = quietSite();
    options.faultDropOnce = {"F001_01"};
    options.fault404 = {"F001_02"};
    site::SampleSite site(options);
    ProgramRun run(site, freshFolder("out"));
    run.list(site);
    run.app->downloadSection(5);
    ASSERT_TRUE(run.settle());
    // A dropped connection is retried by the engine; a 404 stays failed.
    EXPECT_EQ(run.countTasks(TaskState::failed), 1u);
    const TaskId failed = idsIn(*run.app, TaskState::failed)[0];
    run.app->startTask(failed);
    EXPECT_EQ(run.app->tasks().find(failed)->state, TaskState::running);
    ASSERT_TRUE(run.ui.runUntil([&] { return run.app->tasks().find(failed)->state == TaskState::failed; }));
    EXPECT_EQ(site.requestCount(site::tilePath(site.sections()[5], 1, 2)), 2u);
}

TEST(AppCommands, RemovingFinishedKeepsTheTilesOfPagesNotYetWrittenAndEveryFile) {
    site::SampleSite site(slowSite());
    const auto out = freshFolder("out");
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(5);  // four pages
    // Some tiles finished while their pages are still downloading.
    ASSERT_TRUE(run.ui.runUntil([&] { return run.countTasks(TaskState::finished) >= 10; }));
    ASSERT_TRUE(run.ui.pageReports.empty());
    const std::size_t before = run.app->tasks().size();
    run.app->removeFinishedTasks();
    // Those tiles are what their pages will be stitched from.
    EXPECT_EQ(run.app->tasks().size(), before);

    ASSERT_TRUE(run.settle());
    ASSERT_TRUE(run.ui.runUntil([&] { return run.ui.pageReports.size() == 4; }));
    for (const PageReport& report : run.ui.pageReports) {
        EXPECT_EQ(report.failedTiles, 0u) << report.page.page;
        EXPECT_FALSE(report.image.empty()) << report.page.page;
    }

    // Once the pages are written, every finished row goes and every file stays.
    std::vector<std::filesystem::path> files;
    for (std::size_t row = 0; row < run.app->tasks().size(); ++row) files.push_back(run.app->tasks().at(row).target);
    run.app->removeFinishedTasks();
    EXPECT_EQ(run.app->tasks().size(), 0u);
    for (const auto& file : files) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // Nothing is told again: the pages and the section's PDF stand.
    run.ui.advance(std::chrono::seconds(2));
    EXPECT_EQ(run.ui.pageReports.size(), 4u);
    EXPECT_EQ(filesEndingIn(out, ".pdf").size(), 1u);
}

TEST(AppCommands, ClosingStopsEverythingAtOnceAndKeepsTheTemporaryFiles) {
    site::SiteOptions options = quietSite();
    options.endlessTiles = {"*"};
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    auto run = std::make_unique<ProgramRun>(site, out);
    run->list(site);
    run->app->downloadSection(0);
    ASSERT_TRUE(run->ui.runUntil([&] { return run->countTasks(TaskState::running) >= 42; }));
    ASSERT_TRUE(run->ui.runUntil([&] { return filesEndingIn(out, ".tmp").size() >= 8; }));

    const auto start = std::chrono::steady_clock::now();
    run->app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_GE(filesEndingIn(out, ".tmp").size(), 8u);
    // Nothing the closed program had asked for runs any more.
    const std::size_t requests = site.totalRequests();
    run->ui.runPosted();
    run->ui.advance(std::chrono::seconds(10));
    EXPECT_EQ(site.totalRequests(), requests);
}

}  // namespace
}  // namespace pagiro::test
