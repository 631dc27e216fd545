// The run's record: a full disk is told apart from other failures, since it
// ends the run with its own exit code.

#include "app/console/download_summary.h"

#include <gtest/gtest.h>

namespace pagiro::test {
namespace {

// One page, with every tile failed, is summarized three times, once for each cause given to tile
// 5. Only diskFull may set summary.diskFull, and the counts must not change with the cause.
TEST(DownloadRecord, AFullDiskIsToldApartFromOtherFailures) {
    for (const Cause cause : {Cause::diskFull, Cause::diskError, Cause::httpStatus}) {
        Section section;
        section.code = "A";
        section.name = "要闻";
        section.start = section.end = "A001";
        const PageKey page{"/papers/要闻", 1};
        TaskList tasks;
        std::vector<Task> tiles(42);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            tiles[i].target = "/papers/要闻/1/" + std::to_string(i) + ".png";
            tiles[i].state = TaskState::failed;
            // Only tile 5 carries the cause under test, and the other 41 fail with httpStatus. So
            // a single disk-full tile among ordinary failures is what must mark the summary.
            tiles[i].failure = Failure{i == 5 ? cause : Cause::httpStatus, "404"};
        }
        const std::vector<TaskId> ids = tasks.add(std::move(tiles));

        RunLedger ledger(tasks);
        DownloadRecord record("/papers");
        record.startFrom(tasks, ledger, {});
        PageReport report;
        report.section = section.name;
        report.page = page;
        // The report agrees with the tasks: all 42 tiles, all failed.
        report.tiles = report.failedTiles = 42;
        const Edition edition{"tsn", "20261212"};
        // The same events reach the ledger and the record in a run's order: run began, batch
        // began, page queued with its task ids, page settled.
        for (const AppEvent& event : {AppEvent{EditionRunBegan{edition, {section}, true, true, outputsAsked(true, false, true)}},
                                      AppEvent{BatchBegan{edition, section}}, AppEvent{PageQueued{section.name, page, ids}},
                                      AppEvent{PageSettled{report}}}) {
            ledger.note(event);
            record.note(event);
        }

        const DownloadSummary summary = record.summarize(tasks);
        EXPECT_EQ(summary.diskFull, cause == Cause::diskFull) << causeName(cause);
        // 45 is the 42 tile tasks plus three outputs the record adds for the page. With every tile
        // failed, those three count as failed too, so failed() also gives 45.
        EXPECT_EQ(summary.asked, 45u);
        EXPECT_EQ(summary.failed(), 45u);
        // Each tile, the page image, the PDF and the whole paper's PDF.
        EXPECT_EQ(summary.missing.size(), 45u);
        EXPECT_FALSE(summary.complete());
    }
}

}  // namespace
}  // namespace pagiro::test
