// The numbers of the window's job bar: pages from the events, files and bytes
// from the TaskList, never from a status text.

#include <gtest/gtest.h>

#include "app/status_line.h"
#include "task_fixture.h"

namespace pagiro {
namespace {

Section section(const std::string& name, const std::string& first, const std::string& last) {
    return Section{"1", "A", name, first, last, "_self", "1"};
}

PageKey key(const std::string& folder, int page) { return PageKey{folder, page}; }

PageReport settled(const std::string& name, int page, std::size_t failed = 0) {
    return PageReport{name, key("/out/" + name, page), 42, failed, failed ? "" : "/out/x.png"};
}

TEST(JobTally, PagesAskedComeFromTheBatchAndDoneFromTheSettledPages) {
    JobTally tally;
    TaskList tasks;
    std::vector<Task> tiles = test::numberedTasks(4);
    tiles[0].state = TaskState::finished;
    tiles[0].bytesDone = 1000;
    tiles[1].state = TaskState::failed;
    tiles[2].bytesDone = 24;
    tasks.add(tiles);

    EXPECT_TRUE(tally.empty());
    tally.note(BatchBegan{{}, section("要闻", "A001", "A003")});
    tally.note(PageQueued{"要闻", key("/out/要闻", 1), {}});
    tally.note(PageSettled{settled("要闻", 1)});
    tally.note(PageNotQueued{"要闻", key("/out/要闻", 2), Failure{Cause::badContent, "tile prefix"}});
    EXPECT_EQ(tally.numbers(tasks), (JobNumbers{2, 3, 1, 1, 4, 1024, 0, 0}));
    EXPECT_EQ(jobProgressText(tally.numbers(tasks)), "页面 2/3  文件 1/4  失败 1  1KB");

    // A second batch adds its pages; a page told twice counts once.
    tally.note(PageQueued{"要闻", key("/out/要闻", 3), {}});
    tally.note(BatchEnded{});
    tally.note(BatchBegan{{}, section("经济", "B001", "B002")});
    tally.note(PageSettled{settled("要闻", 1)});
    EXPECT_EQ(tally.numbers(tasks).pagesAsked, 5u);
    EXPECT_EQ(tally.numbers(tasks).pagesDone, 2u);

    // Once everything has settled, what is asked next is a new job.
    tally.note(AllSettled{});
    EXPECT_EQ(tally.numbers(tasks).pagesAsked, 5u);
    tally.note(BatchBegan{{}, section("体育", "C001", "C001")});
    EXPECT_EQ(tally.numbers(tasks).pagesAsked, 1u);
    EXPECT_EQ(tally.numbers(tasks).pagesDone, 0u);
}

// The edition's pages are known from the start: the total is the edition's
// from the first page on, and never grows; the texts have their own count.
TEST(JobTally, TheTotalIsTheEditionsFromTheStart) {
    JobTally tally;
    const TaskList tasks;
    const Section news = section("要闻", "A001", "A003");
    const Section economy = section("经济", "B001", "B002");
    const Section sport = section("体育", "C001", "C001");
    tally.note(EditionRunBegan{{}, {news, economy, sport}, true, false, outputsAsked(true, true, false)});
    tally.note(BatchBegan{{}, news});
    tally.note(PageQueued{"要闻", key("/out/要闻", 1), {}});
    EXPECT_EQ(tally.numbers(tasks).pagesAsked, 6u);
    tally.note(PageSettled{settled("要闻", 1)});
    tally.note(OutputWritten{OutputPlace{OutputKind::pageText, "要闻", key("/out/要闻", 1), {}, "/out/要闻/1.txt"}, false});
    EXPECT_EQ(jobProgressText(tally.numbers(tasks)), "页面 1/6  文字 1/6  文件 0/0  0B");
    for (int page = 2; page <= 3; ++page) tally.note(PageQueued{"要闻", key("/out/要闻", page), {}});
    tally.note(BatchEnded{});
    tally.note(BatchBegan{{}, economy});
    EXPECT_EQ(tally.numbers(tasks).pagesAsked, 6u);
    // A section refused has settled.
    tally.note(BatchRefused{{}, sport, Failure{Cause::badContent, "no pages"}});
    EXPECT_EQ(tally.numbers(tasks).pagesAsked, 6u);
    EXPECT_EQ(tally.numbers(tasks).pagesDone, 2u);
}

// A restored batch goes on from the page it had reached: the pages before it
// are not waited for, unless their restored tiles settle.
TEST(JobTally, PagesABatchNeverCameToAreNotAsked) {
    JobTally tally;
    const TaskList tasks;
    tally.note(PageSettled{settled("要闻", 1, 1)});  // restored, without its batch
    tally.note(BatchBegan{{}, section("要闻", "A001", "A004")});
    tally.note(PageQueued{"要闻", key("/out/要闻", 3), {}});
    tally.note(PageQueued{"要闻", key("/out/要闻", 4), {}});
    EXPECT_EQ(tally.numbers(tasks).pagesAsked, 4u);
    tally.note(BatchEnded{});
    EXPECT_EQ(tally.numbers(tasks).pagesAsked, 3u);  // 1, 3 and 4
    EXPECT_EQ(tally.numbers(tasks).pagesDone, 1u);
}

}  // namespace
}  // namespace pagiro
