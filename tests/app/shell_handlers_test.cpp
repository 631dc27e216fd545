/*
 * Tests the window handlers on an AppState whose window is a FakeUi, which records timers, rows
 * and calls for the checks. Creating the window starts only the progress timer. The section menu
 * needs a selected row, while the task menu shows on every right-click. Program exit clears the
 * edition, the task table and the network state but leaves the window's list rows.
 */
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/lifecycle.h"
#include "app/list_menus.h"
#include "support/fake_ui.h"

namespace pagiro {
namespace {

using test::FakeOp;
using test::FakeUi;

struct ShellHandlers : ::testing::Test {
    FakeUi ui;
    AppState app{ui, "http://127.0.0.1:1"};

    // The which value of each popupMenuAtCursor call, in call order.
    std::vector<int> menusShown() const {
        std::vector<int> shown;
        for (const auto& call : ui.calls(FakeOp::popupMenuAtCursor)) shown.push_back(call.which);
        return shown;
    }
};

TEST_F(ShellHandlers, WindowCreatedStartsTheProgressRefreshOnly) {
    onWindowCreated(app);
    // The history holds exactly one start: the progress timer at 1000; the completion timer's
    // period of 0 means it was never started.
    EXPECT_EQ(ui.timerHistory(), (std::vector<std::pair<TimerId, int>>{{TimerId::progressTimer, 1000}}));
    EXPECT_EQ(ui.timerPeriod(TimerId::completionTimer), 0);
}

TEST_F(ShellHandlers, SectionMenuNeedsASelectedRow) {
    onSectionListRightClick(app);  // empty list, nothing selected
    ui.insertRow(ListId::sectionList, "1");
    ui.insertRow(ListId::sectionList, "2");
    // A selection of -1 is a click on empty space: no row is selected.
    ui.select(ListId::sectionList, -1);  // a click on empty space
    onSectionListRightClick(app);
    EXPECT_TRUE(menusShown().empty());

    ui.select(ListId::sectionList, 1);
    onSectionListRightClick(app);
    EXPECT_EQ(menusShown(), std::vector<int>{static_cast<int>(MenuId::sectionMenu)});
}

TEST_F(ShellHandlers, TaskMenuShowsAlwaysEvenOnAnEmptyList) {
    onTaskListRightClick(app);
    ui.insertRow(ListId::taskList);
    ui.select(ListId::taskList, 0);
    onTaskListRightClick(app);
    // Two right-clicks show two task menus, the first on an empty list.
    EXPECT_EQ(menusShown(), std::vector<int>(2, static_cast<int>(MenuId::taskMenu)));
}

TEST_F(ShellHandlers, ProgramExitReleasesEditionTasksAndNetwork) {
    // Network state is present so that exit has something to release.
    app.netInit.emplace();
    app.currentPub = "tsn";
    app.currentPubDate = "20240101";
    for (int i = 0; i < 3; ++i) {
        DownloadTask task;
        task.fileName = std::to_string(i) + "-0.png";
        // Each task gets an engine built from the app's own, so the tasks are tied to state that
        // exit tears down.
        task.engine = Download(app.engine);
        app.taskTable.push_back(std::move(task));
        ui.insertRow(ListId::taskList);
    }

    onProgramExit(app);

    EXPECT_TRUE(app.currentPub.empty());
    EXPECT_TRUE(app.currentPubDate.empty());
    EXPECT_TRUE(app.taskTable.empty());
    EXPECT_FALSE(app.netInit.has_value());
    // The window keeps its rows; only the program's own records go.
    EXPECT_EQ(ui.rowCount(ListId::taskList), 3);
}

}  // namespace
}  // namespace pagiro
