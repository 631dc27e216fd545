// FakeUi's own promises that the logic's tests lean on: list view selection,
// timer restarts, and the handOver queue between threads.

#include "support/fake_ui.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace pagiro {
namespace {

using namespace std::chrono_literals;
using test::FakeOp;
using test::FakeUi;

TEST(FakeUi, RowsAndSelectionBehaveLikeTheListView) {
    FakeUi ui;
    for (const char* name : {"a", "b", "c"}) ui.insertRow(ListId::taskList, name);
    ui.setCellText(ListId::taskList, 1, 5, "x");
    // A write beyond the columns or to a missing row is ignored, and reading such a cell gives an
    // empty text.
    ui.setCellText(ListId::taskList, 1, 6, "beyond the columns");
    ui.setCellText(ListId::taskList, 7, 1, "no such row");
    EXPECT_EQ(ui.cellText(ListId::taskList, 1, 5), "x");
    EXPECT_EQ(ui.cellText(ListId::taskList, 1, 6), "");
    EXPECT_EQ(ui.cellText(ListId::taskList, -1, 0), "");

    // Deleting a row above the selection moves the selection up with its row; deleting the
    // selected row clears it.
    ui.select(ListId::taskList, 2);
    ui.deleteRow(ListId::taskList, 0);
    EXPECT_EQ(ui.selectedRow(ListId::taskList), 1);  // the selection moves with its row
    EXPECT_EQ(ui.cell(ListId::taskList, 1, 0), "c");
    ui.deleteRow(ListId::taskList, 1);
    EXPECT_EQ(ui.selectedRow(ListId::taskList), -1);
    // Deleting row -1 or selecting a missing row changes nothing.
    ui.deleteRow(ListId::taskList, -1);
    EXPECT_EQ(ui.rowCount(ListId::taskList), 1);
    ui.select(ListId::taskList, 5);
    EXPECT_EQ(ui.selectedRow(ListId::taskList), -1);
}

TEST(FakeUi, SamePeriodKeepsTheRhythmAndAnyOtherRestarts) {
    FakeUi ui;
    ui.setTimerPeriod(TimerId::progressTimer, 1000);
    // Setting the same period again is no new start; a negative period becomes 0; history records
    // all four calls.
    ui.setTimerPeriod(TimerId::progressTimer, 1000);
    EXPECT_EQ(ui.timerStarts(TimerId::progressTimer), 1);
    ui.setTimerPeriod(TimerId::progressTimer, -5);
    EXPECT_EQ(ui.timerPeriod(TimerId::progressTimer), 0);
    ui.setTimerPeriod(TimerId::progressTimer, 1000);
    EXPECT_EQ(ui.timerStarts(TimerId::progressTimer), 2);
    EXPECT_EQ(ui.timerHistory().size(), 4u);
    EXPECT_EQ(ui.calls(FakeOp::setTimerPeriod).size(), 4u);
}

TEST(FakeUi, ProcessEventsRunsPostedEventsHandOversAndTheHook) {
    FakeUi ui;
    std::vector<int> order;
    ui.postEvent([&] { order.push_back(1); });
    // Posted events run first, then hand-overs, then the hook once per outer pump.
    ui.setOnProcessEvents([&] {
        order.push_back(3);
        ui.processEvents();  // a handler that pumps again does not run the hook again
    });
    std::thread engine([&] { ui.handOver([&] { order.push_back(2); }); });
    while (ui.postedCount() == 0) std::this_thread::yield();
    ui.processEvents();
    engine.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ui.processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 3}));
}

TEST(FakeUi, HandOverWaitsForTheGuiThreadAndCloseReleasesIt) {
    FakeUi ui;
    std::atomic<bool> returned{false};
    bool ran = false;
    std::thread engine([&] {
        ui.handOver([&] { ran = true; });
        returned = true;
    });
    // A hand-over from the GUI thread runs at once, while the engine thread's one waits until it
    // is run.
    ui.handOver([&] {});  // from the GUI thread itself: runs at once, waits for nothing
    EXPECT_EQ(ui.waitForPosted(std::chrono::steady_clock::now() + 10s), 1);
    engine.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(returned);

    bool ranAfterClose = false;
    std::thread late([&] { ui.handOver([&] { ranAfterClose = true; }); });
    while (ui.postedCount() == 0) std::this_thread::yield();
    // close releases the waiting thread without running its job, and after close neither runPosted
    // nor a GUI-thread handOver runs anything.
    ui.close();
    late.join();
    ui.runPosted();
    EXPECT_FALSE(ranAfterClose);
    ui.handOver([&] { ranAfterClose = true; });
    EXPECT_FALSE(ranAfterClose);
}

}  // namespace
}  // namespace pagiro
