// The progress refresh against real transfers held at known byte counts, and
// the completion watch against the rows it reads.

#include "downloads/progress.h"
#include "support/gbk.h"
#include "task_fixture.h"

namespace pagiro::test {
namespace {

// Drives real transfers through TaskFixture and reads back both the task records and the table
// cells that the progress tick writes, by row and column.
class ProgressTest : public TaskFixture {
protected:
    // Until every task has received what its server sends before stalling.
    bool waitForBytes(std::initializer_list<std::int64_t> bytes) {
        // Pumps the engine's events until every listed count matches. The list is matched in order
        // against tasks 1, 2, 3, and tasks past its end are not checked.
        return pumpUntil([&] {
            int index = 1;
            for (const std::int64_t expected : bytes) {
                // A single mismatch keeps the pump going, so a server that never reaches its stall
                // point makes the wait time out and the ASSERT fail.
                if (doneLength(task(index++).engine) != expected) return false;
            }
            return true;
        });
    }
};

TEST_F(ProgressTest, TickWritesProgressSpeedRemainingAndElapsed) {
    queueStalled("a.png", 4096, 1536);
    queueStalled("b.png", 4096, 512);
    queueStalled("c.png", 4096, 511);
    ASSERT_TRUE(pumpUntilSizesKnown());
    // Waiting for the stall counts as well as the sizes makes the first tick see exactly 1536, 512
    // and 511 bytes: 1536 / 4096 is 37.50% and 512 / 4096 is 12.50%.
    ASSERT_TRUE(waitForBytes({1536, 512, 511}));

    progressTick(app);
    EXPECT_EQ(task(1).doneBytes, 1536);
    EXPECT_EQ(task(1).progressText, "37.50%");
    EXPECT_EQ(cell(0, 2), "37.50%");
    EXPECT_EQ(cell(0, 3), "2 KB");      // 1536 bytes since the start: 1.5 rounds up
    EXPECT_EQ(cell(0, 4), "00:00:01");  // 2560 / 1536 truncated
    EXPECT_EQ(cell(0, 5), "00:00:01");
    EXPECT_EQ(cell(1, 2), "12.50%");
    EXPECT_EQ(cell(1, 3), "1 KB");
    // 4096 - 512 = 3584 bytes left at 512 bytes a second gives 7 seconds.
    EXPECT_EQ(cell(1, 4), "00:00:07");
    EXPECT_EQ(cell(2, 2), "12.48%");  // 12.4755...
    // 511 bytes is just under half a KB and rounds down, while 512 on the row above rounds up to 1
    // KB.
    EXPECT_EQ(cell(2, 3), "0 KB");

    // Nothing arrived since: no speed, so no time left can be told; the
    // elapsed count goes on.
    progressTick(app);
    // The speed is the bytes received since the previous tick, here none.
    EXPECT_EQ(cell(0, 3), "0 KB");
    EXPECT_EQ(cell(0, 4), "--:--:--");
    EXPECT_EQ(cell(0, 5), "00:00:02");
    EXPECT_EQ(task(1).elapsedSeconds, 2);
}

// A task that has never received bytes and one that has already finished both leave the progress,
// remaining and elapsed columns as they were.
TEST_F(ProgressTest, TaskWithoutBytesOnlyBlanksItsSpeed) {
    queueSilent("waiting.png");
    FaultFile file;
    file.body = engineTestBody(3000, 4);
    queue("/done", file, "done.png");
    ASSERT_TRUE(pumpUntil([&] { return task(2).state == taskFinished; }));
    // Presetting columns 2, 4 and 5 to x lets the checks tell an untouched cell from one the tick
    // rewrote.
    for (int row = 0; row < 2; ++row) {
        for (int column : {2, 4, 5}) ui.setCellText(ListId::taskList, row, column, "x");
    }
    task(1).elapsedSeconds = 7;

    // Nothing received yet, and a finished task that holds no transfer.
    progressTick(app);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(cell(row, 2), "x");
        // Only the speed column is written, to a single space, on both rows.
        EXPECT_EQ(cell(row, 3), " ");
        EXPECT_EQ(cell(row, 4), "x");
        EXPECT_EQ(cell(row, 5), "x");
        EXPECT_EQ(task(row + 1).doneBytes, 0);
    }
    EXPECT_EQ(task(1).elapsedSeconds, 7);
    // The finished task keeps its 100% text even though its doneBytes reads 0.
    EXPECT_EQ(task(2).progressText, "100%");
}

// Without a length from the server the total stays 0, so the tick can show a speed but neither a
// percentage nor a time left.
TEST_F(ProgressTest, BytesBeforeAnySizeShowNoPercentage) {
    FaultFile file;
    file.body = engineTestBody(4096, 3);
    file.noLength = true;
    file.stallAt = 1000;
    queue("/a", file, "a.png");
    ASSERT_TRUE(waitForBytes({1000}));

    progressTick(app);
    EXPECT_EQ(task(1).totalBytes, 0);
    EXPECT_EQ(task(1).progressText, "");
    EXPECT_EQ(cell(0, 2), "");
    // 1000 bytes is about 0.98 KB and rounds to 1.
    EXPECT_EQ(cell(0, 3), "1 KB");
    EXPECT_EQ(cell(0, 4), "--:--:--");
    EXPECT_EQ(cell(0, 5), "00:00:01");
}

// Runs the completion watch on its own FakeUi and AppState, with rows filled in by hand and no
// engine transfers.
class CompletionWatchTest : public ::testing::Test {
protected:
    void rows(std::initializer_list<const char*> progress) {
        for (const char* text : progress) {
            const int row = ui.insertRow(ListId::taskList, "tile.png");
            ui.setCellText(ListId::taskList, row, 2, text);
        }
    }

    FakeUi ui;
    AppState app{ui, "http://127.0.0.1:1"};
    const Text complete = gbk("任务下载全部完成！");
};

// Zero or one row never announces. With two or more rows, 100% and 100.00% both count as done,
// while 99.99% or an empty cell keeps the timer at its 1000 period.
TEST_F(CompletionWatchTest, AnnouncesOnceEveryRowOfTwoOrMoreShows100) {
    const struct {
        std::vector<const char*> progress;
        bool announced;
    } cases[] = {
        {{}, false},
        {{"100%"}, false},
        {{"100%", "99.99%"}, false},
        {{"100%", ""}, false},
        {{"100%", "100.00%"}, true},
        {{"100.00%", "100%", "100%"}, true},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh window and state, hiding the fixture's, so no case sees another's
        // rows or status.
        FakeUi ui;
        AppState app{ui, "http://127.0.0.1:1"};
        for (const char* text : c.progress) {
            ui.setCellText(ListId::taskList, ui.insertRow(ListId::taskList, "t"), 2, text);
        }
        startCompletionWatch(app);
        completionTick(app);
        EXPECT_EQ(ui.statusText(), c.announced ? complete : "") << c.progress.size();
        // Announcing stops the completion timer, which shows as a period of 0.
        EXPECT_EQ(ui.timerPeriod(TimerId::completionTimer), c.announced ? 0 : 1000);
    }
}

TEST_F(CompletionWatchTest, CountsDroppedTasksSinceTheWatchStarted) {
    rows({"100%", "100%"});
    startCompletionWatch(app);
    app.droppedTaskCount = 2;
    // A second batch while the watch runs keeps the count and the rhythm.
    startCompletionWatch(app);
    // Neither the dropped count nor the timer is reset, and the timer has been started only once.
    EXPECT_EQ(ui.timerStarts(TimerId::completionTimer), 1);
    completionTick(app);
    EXPECT_EQ(ui.statusText(), complete + gbk("（2 个文件下载失败）"));
    EXPECT_EQ(ui.timerPeriod(TimerId::completionTimer), 0);

    // The next batch starts counting afresh.
    startCompletionWatch(app);
    EXPECT_EQ(app.droppedTaskCount, 0);
    EXPECT_EQ(ui.timerStarts(TimerId::completionTimer), 2);
    completionTick(app);
    EXPECT_EQ(ui.statusText(), complete);
}

}  // namespace
}  // namespace pagiro::test
