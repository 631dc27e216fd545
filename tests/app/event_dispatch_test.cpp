// Each window event reaches the handler the event-binding table names. The
// handlers themselves are tested in their own folders; here each case only
// looks for a trace that one handler, and not its neighbours, leaves.

#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "app/event_dispatch.h"
#include "support/fake_ui.h"
#include "support/gbk.h"

namespace pagiro {
namespace {

using test::FakeOp;
using test::FakeUi;
using Timers = std::vector<std::pair<TimerId, int>>;

// Timer histories are pairs of timer id and period in milliseconds; a period of 0 stops the timer.
constexpr auto progress = TimerId::progressTimer;

// One finished task of known size on row 0, that row selected, and a stale
// selectedTaskIndex that every single-task command overwrites.
struct Dispatch : ::testing::Test {
    // Each case inspects the fake UI's recorded calls, cells and timer history for the trace its
    // handler leaves.
    FakeUi ui;
    // The state works against the fake UI only.
    AppState app{ui, "http://127.0.0.1:1"};

    Dispatch() {
        DownloadTask task;
        task.state = taskFinished;
        task.saveDir = "dir/";
        task.fileName = "0-0.png";
        app.taskTable.push_back(std::move(task));
        ui.insertRow(ListId::taskList, "0-0.png");
        // Column 1 holds the size, column 2 the percent and column 3 the speed; cases read column
        // 3 to tell whether a refresh touched the row.
        ui.setCellText(ListId::taskList, 0, 1, "40KB");
        ui.setCellText(ListId::taskList, 0, 2, "100%");
        ui.setCellText(ListId::taskList, 0, 3, "9 KB");
        // Single-task commands act on this selected row; the stale index 9 set next must be
        // replaced, and the start and pause cases expect 1 afterwards.
        ui.select(ListId::taskList, 0);
        app.selectedTaskIndex = 9;
        // An edit text that is not an address; the fetch case expects exactly one message box
        // after clicking.
        ui.setEditText("not an address");
    }
};

struct Case {
    const char* name;
    UiEvent event;
    // Runs on the fixture after the event has been dispatched.
    std::function<void(Dispatch&)> check;
};

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// gtest builds a new fixture for each parameter, so one case's traces never show in another.
struct EachEvent : Dispatch, ::testing::WithParamInterface<Case> {};

TEST_P(EachEvent, ReachesItsHandler) {
    dispatchUiEvent(app, GetParam().event);
    GetParam().check(*this);
}

// The final lambda names each instantiation after its event, so a failing run names the binding.
INSTANTIATE_TEST_SUITE_P(
    Bindings, EachEvent,
    ::testing::Values(
        Case{"windowCreated", UiEvent::windowCreated,
             [](Dispatch& d) { EXPECT_EQ(d.ui.timerHistory(), (Timers{{progress, 1000}})); }},
        Case{"fetchListClicked", UiEvent::fetchListClicked,
             [](Dispatch& d) { EXPECT_EQ(d.ui.calls(FakeOp::messageBox).size(), 1u); }},
        Case{"sectionListRightClick", UiEvent::sectionListRightClick,
             [](Dispatch& d) { EXPECT_TRUE(d.ui.calls(FakeOp::popupMenuAtCursor).empty()); }},
        Case{"taskListRightClick", UiEvent::taskListRightClick,
             [](Dispatch& d) {
                 ASSERT_EQ(d.ui.calls(FakeOp::popupMenuAtCursor).size(), 1u);
                 // The recorded call keeps the menu id as an int in its which field.
                 EXPECT_EQ(d.ui.calls(FakeOp::popupMenuAtCursor)[0].which, static_cast<int>(MenuId::taskMenu));
             }},
        Case{"taskDoubleClick", UiEvent::taskDoubleClick,
             [](Dispatch& d) {
                 ASSERT_EQ(d.ui.calls(FakeOp::openWithAssociatedProgram).size(), 1u);
                 // The path opened is the task's saveDir followed by its fileName.
                 EXPECT_EQ(d.ui.calls(FakeOp::openWithAssociatedProgram)[0].text, "dir/0-0.png");
             }},
        Case{"progressTimerTick", UiEvent::progressTimerTick,
             // The task holds no transfer: the refresh blanks its speed.
             [](Dispatch& d) { EXPECT_EQ(d.ui.cell(ListId::taskList, 0, 3), " "); }},
        Case{"completionTimerTick", UiEvent::completionTimerTick,
             // One row is too few to announce anything.
             [](Dispatch& d) {
                 EXPECT_EQ(d.ui.cell(ListId::taskList, 0, 3), "9 KB");
                 EXPECT_TRUE(d.ui.calls(FakeOp::setStatusText).empty());
                 // Nothing may happen at all: the speed cell is kept, no status is set, and no
                 // timer is started or stopped.
                 EXPECT_TRUE(d.ui.timerHistory().empty());
             }},
        Case{"batchDownloadChosen", UiEvent::batchDownloadChosen,
             [](Dispatch& d) { EXPECT_EQ(d.ui.currentPage(), downloadPage); }},
        Case{"startChosen", UiEvent::startChosen,
             [](Dispatch& d) {
                 // Starting stops the progress timer and then sets it to 1000 ms again, and it
                 // keeps the row in place.
                 EXPECT_EQ(d.ui.timerHistory(), (Timers{{progress, 0}, {progress, 1000}}));
                 EXPECT_EQ(d.ui.rowCount(ListId::taskList), 1);
                 EXPECT_EQ(d.app.selectedTaskIndex, 1);
             }},
        Case{"pauseChosen", UiEvent::pauseChosen,
             [](Dispatch& d) {
                 // Pausing leaves the timers alone and does not open the file, as a double-click
                 // would.
                 EXPECT_TRUE(d.ui.timerHistory().empty());
                 EXPECT_EQ(d.app.selectedTaskIndex, 1);
                 EXPECT_TRUE(d.ui.calls(FakeOp::openWithAssociatedProgram).empty());
             }},
        Case{"deleteChosen", UiEvent::deleteChosen,
             [](Dispatch& d) {
                 // Deleting removes both the list row and the task, with the same stop and restart
                 // of the timer as starting does.
                 EXPECT_EQ(d.ui.timerHistory(), (Timers{{progress, 0}, {progress, 1000}}));
                 EXPECT_EQ(d.ui.rowCount(ListId::taskList), 0);
                 EXPECT_TRUE(d.app.taskTable.empty());
             }},
        Case{"startAllChosen", UiEvent::startAllChosen,
             [](Dispatch& d) { EXPECT_EQ(d.ui.timerHistory(), (Timers{{progress, 1000}})); }},
        Case{"pauseAllChosen", UiEvent::pauseAllChosen,
             [](Dispatch& d) { EXPECT_EQ(d.ui.timerHistory(), (Timers{{progress, 0}})); }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(Dispatch, CompletionTickAnnouncesOnceEveryRowIsDone) {
    DownloadTask second;
    app.taskTable.push_back(std::move(second));
    ui.insertRow(ListId::taskList, "0-1.png");
    // With this row at "100.00%" and the fixture's row at "100%", both spellings must count as
    // done for the announcement to be made.
    ui.setCellText(ListId::taskList, 1, 2, "100.00%");
    // The completion timer is set running first, so the expected period of 0 shows that the tick
    // itself stopped it.
    ui.setTimerPeriod(TimerId::completionTimer, 1000);

    dispatchUiEvent(app, UiEvent::completionTimerTick);

    EXPECT_EQ(ui.timerPeriod(TimerId::completionTimer), 0);
    // The status text is compared as GBK bytes, the form test::gbk produces.
    EXPECT_EQ(ui.statusText(), test::gbk("任务下载全部完成！"));
}

}  // namespace
}  // namespace pagiro
