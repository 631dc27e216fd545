// The task menu and the double-click against real transfers: running ones held
// mid-body by their server, finished ones, and the progress timer's restarts.

#include "downloads/engine_events.h"
#include "downloads/progress.h"
#include "downloads/task_commands.h"
#include "task_fixture.h"

namespace pagiro::test {
namespace {

// Runs the task commands against TaskFixture's real transfers. The progress timer's period is
// preset to 1000 so the checks can spot a stopped timer (0) and count restarts.
class TaskCommandsTest : public TaskFixture {
protected:
    TaskCommandsTest() { ui.setTimerPeriod(TimerId::progressTimer, 1000); }

    void select(int row) { ui.select(ListId::taskList, row); }
    // The row's state image is compared with the task state values themselves, so each command
    // must keep the two equal.
    int image(int row) const { return ui.row(ListId::taskList, row).stateImage; }
    int progressStarts() const { return ui.timerStarts(TimerId::progressTimer); }
    int progressPeriod() const { return ui.timerPeriod(TimerId::progressTimer); }

    // Three running tasks, held mid-body, with their sizes known.
    void queueRunning() {
        for (const char* name : {"1.png", "2.png", "3.png"}) queueStalled(name, 8192, 1024);
        // Each task holds 1024 of 8192 bytes. The size wait means the size column is filled before
        // any command runs.
        ASSERT_TRUE(pumpUntilSizesKnown());
    }
    void queueFinished(const std::string& name) {
        FaultFile file;
        file.body = engineTestBody(2000, 9);
        queue("/" + name, file, name);
        // Read after queue, the table size is the new task's 1-based index for task().
        const int index = static_cast<int>(app.taskTable.size());
        ASSERT_TRUE(pumpUntil([&] { return task(index).state == taskFinished; }));
    }
};

// With nothing selected, start restarts the progress timer once and delete once more, while pause
// and double-click do nothing. A selectedTaskIndex of 0 stands for no selection.
TEST_F(TaskCommandsTest, WithoutSelectionOnlyTheTimerStepsRun) {
    queueRunning();
    ui.clearCalls();
    // The baseline is taken here because queueing may itself have started the timer.
    const int startsBefore = progressStarts();

    startSelectedTask(app);
    EXPECT_EQ(progressStarts(), startsBefore + 1);
    pauseSelectedTask(app);
    deleteSelectedTask(app);
    EXPECT_EQ(progressStarts(), startsBefore + 2);
    EXPECT_EQ(progressPeriod(), 1000);
    onTaskDoubleClick(app);

    EXPECT_EQ(app.taskTable.size(), 3u);
    EXPECT_EQ(ui.rowCount(ListId::taskList), 3);
    EXPECT_EQ(app.selectedTaskIndex, 0);
    for (int index = 1; index <= 3; ++index) {
        EXPECT_EQ(task(index).state, taskRunning);
        EXPECT_TRUE(task(index).resumeData.empty());
    }
    EXPECT_TRUE(ui.calls(FakeOp::openWithAssociatedProgram).empty());
}

TEST_F(TaskCommandsTest, PauseAndStartTheSelectedTask) {
    queueRunning();
    select(1);
    pauseSelectedTask(app);
    // Rows count from 0 and task indexes from 1, so row 1 is task 2.
    EXPECT_EQ(app.selectedTaskIndex, 2);
    EXPECT_EQ(task(2).state, taskPaused);
    EXPECT_EQ(image(1), taskPaused);
    // Pausing keeps resume data, which the later start clears again.
    EXPECT_FALSE(task(2).resumeData.empty());
    EXPECT_EQ(cell(1, 3), " ");
    EXPECT_EQ(cell(1, 4), " ");
    EXPECT_EQ(cell(1, 5), "--:--:--");  // paused before its first counted second
    EXPECT_EQ(task(1).state, taskRunning);
    EXPECT_EQ(progressPeriod(), 1000);

    // Paused already: nothing, not even the columns.
    ui.setCellText(ListId::taskList, 1, 3, "x");
    pauseSelectedTask(app);
    EXPECT_EQ(cell(1, 3), "x");

    progressTick(app);  // a paused task has no transfer: its time stands still
    EXPECT_EQ(task(2).elapsedSeconds, 0);

    const int startsBefore = progressStarts();
    startSelectedTask(app);
    EXPECT_EQ(progressStarts(), startsBefore + 1);
    EXPECT_EQ(task(2).state, taskRunning);
    EXPECT_EQ(image(1), taskRunning);
    EXPECT_TRUE(task(2).resumeData.empty());

    // Running: a start only restarts the timer.
    startSelectedTask(app);
    // Unlike a start of all, a selected start restarts the timer even when the task is already
    // running.
    EXPECT_EQ(progressStarts(), startsBefore + 2);
    EXPECT_EQ(task(2).state, taskRunning);
}

// Pause all stops the timer and start all gives it back its 1000 period, and both pass over the
// finished task. Pause all leaves selectedTaskIndex at 4, the last task.
TEST_F(TaskCommandsTest, AllTaskCommandsSkipWhatTheyCannotChange) {
    queueFinished("done.png");
    queueRunning();
    pauseAllTasks(app);
    EXPECT_EQ(progressPeriod(), 0);
    EXPECT_EQ(app.selectedTaskIndex, 4);
    EXPECT_EQ(task(1).state, taskFinished);
    EXPECT_EQ(image(0), taskFinished);
    for (int index = 2; index <= 4; ++index) {
        EXPECT_EQ(task(index).state, taskPaused) << index;
        EXPECT_EQ(image(index - 1), taskPaused) << index;
    }

    // The finished task cannot be started; the paused ones go on.
    startAllTasks(app);
    EXPECT_EQ(progressPeriod(), 1000);
    EXPECT_EQ(task(1).state, taskFinished);
    for (int index = 2; index <= 4; ++index) EXPECT_EQ(task(index).state, taskRunning) << index;

    // With the timer running, a start of all keeps its rhythm.
    const int startsBefore = progressStarts();
    startAllTasks(app);
    EXPECT_EQ(progressStarts(), startsBefore);

    // Selected commands leave a finished task alone too.
    select(0);
    pauseSelectedTask(app);
    startSelectedTask(app);
    EXPECT_EQ(task(1).state, taskFinished);
    EXPECT_EQ(image(0), taskFinished);
}

// On an empty list neither pause all nor start all sets the period, so the constructor's 1000
// stands.
TEST_F(TaskCommandsTest, AllTaskCommandsOnAnEmptyListTouchNothing) {
    ui.clearCalls();
    pauseAllTasks(app);
    startAllTasks(app);
    EXPECT_TRUE(ui.calls(FakeOp::setTimerPeriod).empty());
    EXPECT_EQ(progressPeriod(), 1000);
}

// Deleting row 0 shifts both tables up together: task 1 becomes 2.png and row 0 shows it.
TEST_F(TaskCommandsTest, DeleteKeepsRowsAndTasksInStep) {
    queueRunning();
    select(0);
    ui.clearCalls();
    deleteSelectedTask(app);
    ASSERT_EQ(app.taskTable.size(), 2u);
    ASSERT_EQ(ui.rowCount(ListId::taskList), 2);
    for (int index = 1; index <= 2; ++index) {
        EXPECT_EQ(task(index).fileName, std::to_string(index + 1) + ".png");
        EXPECT_EQ(cell(index - 1, 0), task(index).fileName);
    }
    // The delete stops the timer and starts it again, giving exactly two period calls: 0, then
    // 1000.
    const auto timerCalls = ui.calls(FakeOp::setTimerPeriod);
    ASSERT_EQ(timerCalls.size(), 2u);
    EXPECT_EQ(timerCalls[0].number, 0);
    EXPECT_EQ(timerCalls[1].number, 1000);
    EXPECT_EQ(progressPeriod(), 1000);

    // A paused task can be deleted too.
    select(1);
    pauseSelectedTask(app);
    deleteSelectedTask(app);
    EXPECT_EQ(app.taskTable.size(), 1u);
    EXPECT_EQ(cell(0, 0), "2.png");
}

// The silent task never gets its size, the finished one holds no transfer, and the stalled one
// keeps running, so each double-click takes a different path.
TEST_F(TaskCommandsTest, DoubleClickTogglesAndOpensOnlyOnceTheSizeIsKnown) {
    queueSilent("unsized.png");
    queueFinished("done.png");
    queueStalled("running.png", 8192, 1024);
    // Waits only for the size cell of the running task, the last row; the silent row stays empty.
    ASSERT_TRUE(pumpUntil([&] { return !cell(2, 1).empty(); }));

    select(0);  // no size yet: nothing, whatever the state
    ui.clearCalls();
    onTaskDoubleClick(app);
    EXPECT_EQ(task(1).state, taskRunning);
    EXPECT_TRUE(ui.calls(FakeOp::setTimerPeriod).empty());

    select(2);
    // On a running task with a known size, the double-click pauses it and the next one starts it
    // again.
    onTaskDoubleClick(app);
    EXPECT_EQ(task(3).state, taskPaused);
    const int startsBefore = progressStarts();
    onTaskDoubleClick(app);
    EXPECT_EQ(task(3).state, taskRunning);
    EXPECT_EQ(progressStarts(), startsBefore + 1);  // the start in full, its restart included
    EXPECT_TRUE(ui.calls(FakeOp::openWithAssociatedProgram).empty());

    select(1);
    // On a finished task the double-click opens the saved file instead, and the state stays as it
    // was.
    onTaskDoubleClick(app);
    const auto opened = ui.calls(FakeOp::openWithAssociatedProgram);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].text, savedFile("done.png"));
    EXPECT_EQ(task(2).state, taskFinished);
}

}  // namespace
}  // namespace pagiro::test
