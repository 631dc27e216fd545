// A restart in the middle of a batch: the tiles that had not finished come
// back as rows, "全部开始" finishes them, and the pages and the PDF follow.

#include "app_fixture.h"

namespace pagiro::test {
namespace {

TEST(AppSession, AfterARestartTheUnfinishedTilesComeBackAndComplete) {
    site::SiteOptions options = quietSite();
    options.latencyMs = 150;
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    const std::size_t section = 3;  // four pages
    const std::string name = site.sections()[section].name;

    std::string saved;
    std::size_t finishedBefore = 0;
    {
        ProgramRun run(site, out);
        run.list(site);
        run.app->downloadSection(section);
        // Closed once every page is queued and some tiles are still on their way.
        ASSERT_TRUE(run.ui.runUntil([&] {
            return !run.app->queuing() && run.countTasks(TaskState::finished) > 0 &&
                   run.countTasks(TaskState::running) > 0;
        }));
        saved = formatSession(run.app->session());
        finishedBefore = run.countTasks(TaskState::finished);
    }
    ASSERT_LT(finishedBefore, 4u * 42u);
    site.resetRequestCounts();

    const std::optional<Session> session = parseSession(saved);
    ASSERT_TRUE(session);
    ProgramRun again(site, out);
    again.app->restore(*session);
    const std::size_t restored = again.app->tasks().size();
    EXPECT_GT(restored, 0u);
    EXPECT_EQ(again.countTasks(TaskState::running) + again.countTasks(TaskState::waiting), 0u);
    const std::size_t unfinished = again.countTasks(TaskState::paused) + again.countTasks(TaskState::failed);
    EXPECT_EQ(unfinished, 4u * 42u - finishedBefore);

    again.app->startAllTasks();
    ASSERT_TRUE(again.settle());
    EXPECT_EQ(again.ui.status(), message::allDone);
    // Only the unfinished tiles are asked for, each once at most: one that
    // reached the disk after the session was taken is not fetched again.
    EXPECT_LE(tileRequestCount(site), unfinished);
    for (const auto& [target, requests] : site.requestCounts()) EXPECT_LE(requests, 1u) << target;
    const site::SiteSection& s = site.sections()[section];
    for (int page = 1; page <= 4; ++page) {
        for (int tile = 1; tile <= 42; ++tile) {
            const auto path = out / name / std::to_string(page) / OutputLayout::tileName((tile - 1) / 7, (tile - 1) % 7);
            ASSERT_EQ(fileBytes(path), site.tileBytes(site::pageCode(s, page), tile)) << path;
        }
        EXPECT_TRUE(std::filesystem::exists(out / name / (std::to_string(page) + ".png")));
    }
    EXPECT_TRUE(std::filesystem::exists(out / (name + ".pdf")));
    EXPECT_TRUE(filesEndingIn(out, ".tmp").empty());
}

TEST(AppSession, NothingUnfinishedLeavesAnEmptySession) {
    site::SampleSite site(quietSite());
    const auto out = freshFolder("out");
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(4);
    ASSERT_TRUE(run.settle());
    EXPECT_TRUE(run.app->session().empty());
    EXPECT_TRUE(run.app->session().sections.empty());
}

}  // namespace
}  // namespace pagiro::test
