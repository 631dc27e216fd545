// What the window reports, and the operations that involve the event loop:
// right-clicks and menus, timers, sleeping and handing work over from other
// threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/app_state.h"
#include "app/event_dispatch.h"
#include "app/qt/qt_ui.h"
#include "qt_test_application.h"

namespace pagiro {
namespace {

using namespace std::chrono_literals;

// Fixture: a QtUi whose window is shown, with every UiEvent it reports appended in order to
// `reported`. The tests compare `reported` with an exact vector, so an extra or missing event
// fails them. `window` is bound from `ui`, so `ui` must stay declared before it.
struct Events : ::testing::Test {
    QtUi ui{"http://127.0.0.1:8377"};
    MainWindow& window = ui.window();
    std::vector<UiEvent> reported;

    Events() {
        ui.setEventSink([this](UiEvent event) { reported.push_back(event); });
        window.show();
    }

    // Builds a synthetic mouse event and delivers it with sendEvent, so the target's handlers have
    // run when this returns. On a release the held buttons are NoButton, because the button is
    // already up; on a press or double-click the button itself is held.
    static void click(QWidget& target, QPoint at, Qt::MouseButton button, QEvent::Type type) {
        QMouseEvent event(type, at, target.mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &event);
    }
    // The press and release go to the viewport rather than to the ListView, because an item view
    // takes its mouse events on its viewport widget.
    static void rightClick(ListView& list, QPoint at) {
        click(*list.viewport(), at, Qt::RightButton, QEvent::MouseButtonPress);
        click(*list.viewport(), at, Qt::RightButton, QEvent::MouseButtonRelease);
    }
    // The centre of the row's column-1 cell, in viewport coordinates, which is what click()
    // expects when the target is the viewport.
    static QPoint rowCentre(ListView& list, int row) {
        return list.visualRect(list.model()->index(row, 1)).center();
    }
    // A point 20 pixels from the left and 5 above the viewport's bottom edge. It hits no row only
    // while the rows end above it, as with the three sections or the empty task list used below.
    static QPoint belowTheRows(ListView& list) { return {20, list.viewport()->height() - 5}; }

    // Runs `act`; while a popup menu is open inside it, `inMenu` gets the menu.
    // Returns the menu that was open, or null when none appeared.
    static QMenu* duringPopup(const std::function<void()>& act, const std::function<void(QMenu&)>& inMenu) {
        QMenu* shown = nullptr;
        bool looked = false;
        // The zero-delay timer is queued before act() runs. If act() opens a popup through its own
        // nested loop, the timer fires inside that loop while the menu is active, so inMenu can
        // drive the menu. If no menu opens, the timer fires later in processEventsUntil and
        // `shown` stays null.
        QTimer::singleShot(0, [&] {
            shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (shown) inMenu(*shown);
            looked = true;
        });
        act();
        // Waits, by default for up to 5 s, until the timer has run. This also covers the case
        // where act() returned without ever entering a nested loop.
        EXPECT_TRUE(test::processEventsUntil([&] { return looked; }));
        return shown;
    }
    // Closing the menu ends its nested loop, which lets the act() that opened it return.
    static void closeMenu(QMenu& menu) { menu.close(); }
};

// Replaces the base fixture's sink, so that each event is also dispatched to an AppState and the
// program's own reaction to it takes place. The three sections read "1", "2" and "3".
struct RightClicks : Events {
    AppState app{ui, "http://127.0.0.1:1"};
    RightClicks() {
        ui.setEventSink([this](UiEvent event) {
            reported.push_back(event);
            dispatchUiEvent(app, event);
        });
        for (int row = 0; row < 3; ++row) ui.insertRow(ListId::sectionList, std::to_string(row + 1));
    }
};

TEST_F(RightClicks, OnASectionSelectsItThenShowsTheSectionMenu) {
    // Row 1's centre is a real row, so the right-click lands on an item and the section menu is
    // expected.
    QMenu* shown = duringPopup([&] { rightClick(window.sectionList, rowCentre(window.sectionList, 1)); }, closeMenu);
    EXPECT_EQ(ui.selectedRow(ListId::sectionList), 1);
    EXPECT_EQ(shown, &window.sectionMenu);
    EXPECT_EQ(reported, std::vector<UiEvent>{UiEvent::sectionListRightClick});
}

TEST_F(RightClicks, OnEmptySpaceClearsTheSelectionAndShowsNoMenu) {
    // Row 2 is selected first, so the -1 read afterwards shows that the click cleared a selection
    // rather than that there never was one.
    window.sectionList.selectRow(2);
    QMenu* shown = duringPopup([&] { rightClick(window.sectionList, belowTheRows(window.sectionList)); }, closeMenu);
    EXPECT_EQ(ui.selectedRow(ListId::sectionList), -1);
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(reported, std::vector<UiEvent>{UiEvent::sectionListRightClick});
}

TEST_F(RightClicks, TheTaskMenuShowsEvenOnAnEmptyList) {
    // The download page is made current, so the empty task list is on screen and can take the
    // click.
    window.tabs.setCurrentIndex(downloadPage);
    QMenu* shown = duringPopup([&] { rightClick(window.taskList, belowTheRows(window.taskList)); }, closeMenu);
    EXPECT_EQ(shown, &window.taskMenu);
}

TEST_F(Events, AChosenItemRunsAfterTheMenuHasClosed) {
    duringPopup([&] { ui.popupMenuAtCursor(MenuId::taskMenu); },
                [](QMenu& menu) {
                    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QCoreApplication::sendEvent(&menu, &down);
                    QCoreApplication::sendEvent(&menu, &enter);
                });
    // Not inside popupMenuAtCursor: after it, as an event of its own.
    EXPECT_TRUE(test::processEventsUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, std::vector<UiEvent>{UiEvent::startChosen});
}

TEST_F(Events, TheRightButtonPicksAnItemToo) {
    bool openAfterReturn = true;
    duringPopup(
        [&] {
            ui.popupMenuAtCursor(MenuId::taskMenu);
            // Read inside act(), just after popupMenuAtCursor returns. The menu is closed by then,
            // and the empty `reported` on the next line shows the choice was not delivered during
            // the call.
            openAfterReturn = window.taskMenu.isVisible();
            EXPECT_TRUE(reported.empty());
        },
        [](QMenu& menu) {
            const QPoint item = menu.actionGeometry(menu.actions()[2]).center();
            click(menu, item, Qt::RightButton, QEvent::MouseButtonPress);
            click(menu, item, Qt::RightButton, QEvent::MouseButtonRelease);
        });
    EXPECT_FALSE(openAfterReturn);
    EXPECT_TRUE(test::processEventsUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, std::vector<UiEvent>{UiEvent::deleteChosen});
}

TEST_F(Events, ButtonDoubleClickAndTicksAreReported) {
    window.fetchListButton.click();
    window.tabs.setCurrentIndex(downloadPage);
    // The button click and this sendEvent are handled synchronously, whereas the tick can only
    // come out of the event loop. That gives the fixed order asserted below; the ASSERT on the
    // size guards the indexing.
    click(*window.taskList.viewport(), belowTheRows(window.taskList), Qt::LeftButton, QEvent::MouseButtonDblClick);
    ui.setTimerPeriod(TimerId::completionTimer, 5);
    ASSERT_TRUE(test::processEventsUntil([&] { return reported.size() >= 3; }));
    EXPECT_EQ(reported[0], UiEvent::fetchListClicked);
    EXPECT_EQ(reported[1], UiEvent::taskDoubleClick);
    EXPECT_EQ(reported[2], UiEvent::completionTimerTick);
}

TEST_F(Events, TimerPeriodKeepsTheRhythmUnlessItChanges) {
    QTimer& timer = window.progressTimer;
    ui.setTimerPeriod(TimerId::progressTimer, 1000);
    ASSERT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 1000);
    // Blocks the GUI thread without handling events, while the timer keeps counting down. With 150
    // ms gone, an unmoved tick has about 850 ms left, which passes the 900 check.
    std::this_thread::sleep_for(150ms);  // let part of the period pass

    ui.setTimerPeriod(TimerId::progressTimer, 1000);
    EXPECT_LE(timer.remainingTime(), 900);  // same period: the next tick did not move

    ui.setTimerPeriod(TimerId::progressTimer, 0);
    EXPECT_FALSE(timer.isActive());
    // From a stopped timer, 1000 restarts a whole period; the 950 bound leaves 50 ms of slack. A
    // negative period stops the timer, and 0 leaves a stopped one stopped.
    ui.setTimerPeriod(TimerId::progressTimer, 1000);
    EXPECT_GE(timer.remainingTime(), 950);  // 0 then 1000: a full period from now

    ui.setTimerPeriod(TimerId::progressTimer, -5);
    EXPECT_FALSE(timer.isActive());
    ui.setTimerPeriod(TimerId::progressTimer, 0);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(Events, SleepHandlesNoEventAndTicksRunLater) {
    ui.setTimerPeriod(TimerId::completionTimer, 1);
    // A 1 ms timer fires many times during a 30 ms sleep, yet nothing is reported, so sleepMs
    // delivers no events. The ticks come once the loop runs.
    ui.sleepMs(30);
    EXPECT_TRUE(reported.empty());
    ui.processEvents();
    EXPECT_TRUE(test::processEventsUntil([&] { return !reported.empty(); }));
}

TEST_F(Events, StatusAndPageOperations) {
    ui.setStatusText(0, "ok");
    // Only part 0 of the status takes text; the write to part 1 leaves "ok" in place.
    ui.setStatusText(1, "ignored");
    EXPECT_EQ(window.statusText.text(), QStringLiteral("ok"));
    ui.setCurrentPage(aboutPage);
    EXPECT_EQ(window.tabs.currentIndex(), aboutPage);
    const Text directory = ui.programDirectory();
    EXPECT_FALSE(directory.empty());
    EXPECT_NE(directory.back(), '/');
}

// The engine's delivery thread, handing an event to the GUI thread.
struct HandOver : Events {
    // Set by the helper thread just before it calls handOver. It is atomic because the test thread
    // polls it.
    std::atomic<bool> calling{false};
    std::atomic<bool> ran{false};
    std::thread::id ranOn;

    // The future is ready once handOver has returned on the helper thread. The test uses this to
    // tell a blocked caller from a released one.
    std::future<void> handOverFromAnotherThread() {
        return std::async(std::launch::async, [this] {
            calling = true;
            ui.handOver([this] {
                ranOn = std::this_thread::get_id();
                ran = true;
            });
        });
    }
    void waitUntilCalling() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!calling && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(calling);
        // Spinning only proves that `calling` was set. The extra 20 ms gives the helper thread
        // time to reach handOver's wait before the test proceeds.
        std::this_thread::sleep_for(20ms);  // into handOver's wait
    }
};

TEST_F(HandOver, WaitsOutASleepingGuiThreadAndRunsOnIt) {
    auto done = handOverFromAnotherThread();
    waitUntilCalling();
    // While the GUI thread sleeps for 100 ms, the work does not run and the caller stays blocked.
    // Both are released only once the loop runs, and the work then runs on this thread.
    ui.sleepMs(100);
    EXPECT_FALSE(ran);
    EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);

    ASSERT_TRUE(test::processEventsUntil([&] { return done.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(HandOver, ClosingReleasesAWaitingCallerWithoutRunningIt) {
    auto done = handOverFromAnotherThread();
    waitUntilCalling();
    // Closing must release the blocked caller within 5 s. The work itself is dropped, not run,
    // even after the processEvents below.
    ui.beginClosing();
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    ui.processEvents();
    EXPECT_FALSE(ran);

    // Later hand-overs answer at once, on any thread.
    std::async(std::launch::async, [this] { ui.handOver([this] { ran = true; }); }).wait();
    ui.handOver([this] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST_F(HandOver, OnTheGuiThreadItRunsAtOnce) {
    // On the GUI thread the work runs synchronously, before handOver returns.
    ui.handOver([this] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(Events, ClosingStopsEventsReachingTheHandlers) {
    // Both a 1 ms timer and a button click are set up to report, but nothing does after
    // beginClosing, even once events are processed.
    ui.setTimerPeriod(TimerId::progressTimer, 1);
    ui.beginClosing();
    window.fetchListButton.click();
    ui.processEvents();
    EXPECT_TRUE(reported.empty());
}

}  // namespace
}  // namespace pagiro
