// A restart in the middle of a batch: the tiles that had not finished come
// back as rows, "全部开始" finishes them, and the pages and the PDF follow.

#include <chrono>
#include <set>
#include <sstream>

#include "app_fixture.h"

namespace pagiro::test {
namespace {

// Two sections of four pages asked for, the program closed once the first
// has two pages queued and the second still waits for its turn. Gives the
// session text and the pages of the first section that were queued.
std::string sessionWhileQueuing(const site::SampleSite& site, const std::filesystem::path& out,
                                std::size_t first, std::size_t second, std::set<int>& queued) {
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(first);
    run.app->downloadSection(second);
    EXPECT_TRUE(run.ui.runUntil([&] { return run.ui.eventsOf<PageQueued>().size() >= 2; }));
    for (const PageQueued& e : run.ui.eventsOf<PageQueued>()) queued.insert(e.page.page);
    return formatSession(run.app->session()).value();
}

// Every page of the section is on disk as the site serves it, with its image.
void expectWholeSection(const site::SampleSite& site, const std::filesystem::path& out, std::size_t index) {
    const site::SiteSection& s = site.sections()[index];
    const std::string& name = s.name;
    for (int page = s.firstPage; page <= s.lastPage; ++page) {
        for (int tile = 1; tile <= 42; ++tile) {
            const auto path = out / name / std::to_string(page) / OutputLayout::tileName((tile - 1) / 7, (tile - 1) % 7);
            ASSERT_EQ(fileBytes(path), site.tileBytes(site::pageCode(s, page), tile)) << path;
        }
        EXPECT_TRUE(std::filesystem::exists(out / name / (std::to_string(page) + ".png"))) << name << " " << page;
    }
}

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
        saved = formatSession(run.app->session()).value();
        finishedBefore = run.countTasks(TaskState::finished);
    }
    ASSERT_LT(finishedBefore, 4u * 42u);
    // A request the closed run sent is counted before the counts start again.
    ASSERT_TRUE(site.waitUntilNoConnection(std::chrono::seconds(10)));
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

TEST(AppSession, BatchesStillQueuingAtARestartGoOnWithStartAll) {
    site::SampleSite site(quietSite());
    const auto out = freshFolder("out");
    const std::size_t first = 3, second = 4;  // four pages each
    std::set<int> queuedBefore;
    const std::string saved = sessionWhileQueuing(site, out, first, second, queuedBefore);
    ASSERT_FALSE(queuedBefore.empty());
    ASSERT_LT(queuedBefore.size(), 4u);
    // A request the closed run sent is counted before the counts start again.
    ASSERT_TRUE(site.waitUntilNoConnection(std::chrono::seconds(10)));
    site.resetRequestCounts();

    const std::optional<Session> session = parseSession(saved);
    ASSERT_TRUE(session);
    ProgramRun again(site, out);
    again.app->restore(*session);
    EXPECT_EQ(again.ui.status(), message::batchesHeld(BatchesHeld{2, 0}));
    EXPECT_FALSE(again.app->idle());
    // Held, as the restored tiles are paused, until asked to go on.
    again.ui.advance(std::chrono::minutes(1));
    EXPECT_FALSE(again.app->queuing());
    EXPECT_EQ(site.totalRequests(), 0u);
    // Held batches are kept again by a restart before "全部开始".
    EXPECT_EQ(again.app->session().batches, session->batches);

    again.app->startAllTasks();
    ASSERT_TRUE(again.settle());
    EXPECT_EQ(again.ui.status(), message::allDone);
    EXPECT_TRUE(again.app->session().empty());
    // Pages queued before the restart are not asked for again, and no tile
    // is fetched twice.
    for (const int page : queuedBefore) {
        EXPECT_EQ(site.requestCount(site::pageDocumentPath(site.sections()[first], page)), 0u) << page;
    }
    for (const auto& [target, requests] : site.requestCounts()) EXPECT_LE(requests, 1u) << target;
    for (const std::size_t section : {first, second}) {
        expectWholeSection(site, out, section);
        EXPECT_TRUE(std::filesystem::exists(out / (site.sections()[section].name + ".pdf")));
    }
    EXPECT_TRUE(filesEndingIn(out, ".tmp").empty());
}

// A session written before batches were kept names the section's pages but
// not the batch that was to queue the rest: those pages are counted as not
// queued instead of keeping the section waiting without a word.
TEST(AppSession, PagesNeverQueuedOfARestoredSectionAreCounted) {
    site::SampleSite site(quietSite());
    const auto out = freshFolder("out");
    const std::size_t first = 3, second = 4;
    std::set<int> queuedBefore;
    std::istringstream saved(sessionWhileQueuing(site, out, first, second, queuedBefore));
    std::string old;
    for (std::string line; std::getline(saved, line);) {
        if (!line.starts_with("batch\t")) old += line + "\n";
    }

    const std::optional<Session> session = parseSession(old);
    ASSERT_TRUE(session);
    ProgramRun again(site, out);
    again.app->restore(*session);
    again.app->startAllTasks();
    ASSERT_TRUE(again.settle());
    SettleCounts missing;
    missing.pagesNotQueued = 4 - queuedBefore.size();
    EXPECT_EQ(again.ui.status(), message::allSettled(missing));
    const std::string& name = site.sections()[first].name;
    for (const int page : queuedBefore) {
        EXPECT_TRUE(std::filesystem::exists(out / name / (std::to_string(page) + ".png"))) << page;
    }
    EXPECT_FALSE(std::filesystem::exists(out / (name + ".pdf")));
}

// Batches asked on another site would fetch from it: they are dropped, with
// a word, and the pages they were to queue count as not queued.
TEST(AppSession, BatchesOfAnotherSiteAreNotRestored) {
    site::SampleSite site(quietSite());
    const auto out = freshFolder("out");
    const std::size_t first = 3, second = 4;
    std::set<int> queuedBefore;
    std::optional<Session> session = parseSession(sessionWhileQueuing(site, out, first, second, queuedBefore));
    ASSERT_TRUE(session);
    ASSERT_EQ(session->batches.size(), 2u);
    for (SessionBatch& batch : session->batches) batch.site = "http://127.0.0.1:1";
    // A request the closed run sent is counted before the counts start again.
    ASSERT_TRUE(site.waitUntilNoConnection(std::chrono::seconds(10)));
    site.resetRequestCounts();

    ProgramRun again(site, out);
    again.app->restore(*session);
    EXPECT_EQ(again.ui.status(), message::batchesHeld(BatchesHeld{0, 2}));
    EXPECT_TRUE(again.app->session().batches.empty());
    again.app->startAllTasks();
    ASSERT_TRUE(again.settle());
    SettleCounts missing;
    missing.pagesNotQueued = 4 - queuedBefore.size();
    EXPECT_EQ(again.ui.status(), message::allSettled(missing));
    EXPECT_EQ(site.requestCount(site::pageDocumentPath(site.sections()[second], 1)), 0u);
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
