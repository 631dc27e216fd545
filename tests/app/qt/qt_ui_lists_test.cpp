// The list operations on the real models and views.

#include <gtest/gtest.h>

#include "app/qt/qt_ui.h"
#include "qt_test_application.h"
#include "support/gbk.h"

namespace pagiro {
namespace {

// Short names for the two lists these tests use.
constexpr auto tasks = ListId::taskList;
constexpr auto sections = ListId::sectionList;

// Fixture over a QtUi whose window stays hidden unless a test shows it.
struct Lists : ::testing::Test {
    QtUi ui{"http://127.0.0.1:8377"};
    MainWindow& window = ui.window();

    // Row r gets the text of r in its first cell, so firstColumn shows which of the original rows
    // remain, and in what order.
    void fillTasks(int rows) {
        for (int row = 0; row < rows; ++row) ui.insertRow(tasks, std::to_string(row));
    }
    std::vector<Text> firstColumn(ListId list) {
        std::vector<Text> texts;
        for (int row = 0; row < ui.rowCount(list); ++row) texts.push_back(ui.cellText(list, row, 0));
        return texts;
    }
};

TEST_F(Lists, InsertAppendsARowWithOnlyItsFirstCell) {
    // insertRow returns the new row's index. Texts pass through QtUi in the bytes test::gbk makes,
    // while the model holds them as QStrings, which the comparison two lines down checks.
    EXPECT_EQ(ui.insertRow(sections, test::gbk("要闻")), 0);
    EXPECT_EQ(ui.insertRow(sections), 1);
    EXPECT_EQ(ui.rowCount(sections), 2);
    EXPECT_EQ(ui.cellText(sections, 0, 0), test::gbk("要闻"));
    EXPECT_EQ(window.sectionModel.index(0, 0).data().toString(), QStringLiteral("要闻"));
    for (int column = 1; column < 8; ++column) EXPECT_EQ(ui.cellText(sections, 0, column), "") << column;
    EXPECT_EQ(ui.cellText(sections, 1, 0), "");

    // A new task row starts with state image -1 (none) and row data 0.
    ui.insertRow(tasks);
    EXPECT_EQ(window.taskModel.stateImage(0), -1);
    EXPECT_EQ(window.taskModel.itemData(0), 0);
}

TEST_F(Lists, CellsOutsideTheListReadEmptyAndIgnoreWrites) {
    fillTasks(2);
    // Row -1 and row 2 (equal to the row count) lie outside the two-row list, as do column -1 and
    // column 6. All writes there are ignored and all reads return empty. Column 5 is in range, as
    // the write below shows.
    for (const auto& [row, column] : std::vector<std::pair<int, int>>{{-1, 0}, {2, 0}, {0, -1}, {0, 6}}) {
        ui.setCellText(tasks, row, column, "x");
        ui.setStateImage(tasks, row, 4);
        ui.setRowData(tasks, row, 7);
        EXPECT_EQ(ui.cellText(tasks, row, column), "") << row << "," << column;
    }
    EXPECT_EQ(firstColumn(tasks), (std::vector<Text>{"0", "1"}));
    ui.setCellText(tasks, 1, 5, test::gbk("已用"));
    EXPECT_EQ(ui.cellText(tasks, 1, 5), test::gbk("已用"));
}

TEST_F(Lists, DeleteRowMovesTheRowsBelowUpAndIgnoresMissingRows) {
    fillTasks(4);
    // Rows -1 and 4 (equal to the count) do not exist and are skipped. Deleting row 1 then moves
    // "2" and "3" up one place.
    ui.deleteRow(tasks, -1);
    ui.deleteRow(tasks, 4);
    ui.deleteRow(tasks, 1);
    EXPECT_EQ(firstColumn(tasks), (std::vector<Text>{"0", "2", "3"}));
    ui.deleteAllRows(tasks);
    EXPECT_EQ(ui.rowCount(tasks), 0);
}

TEST_F(Lists, StateImageShowsAndGoes) {
    fillTasks(1);
    const QModelIndex first = window.taskModel.index(0, 0);
    const auto shown = [&] { return first.data(Qt::DecorationRole).value<QPixmap>().toImage(); };
    // The decoration before any image is set. It is kept so the cleared state can be compared with
    // it, since index 0 is itself a real image.
    const QImage none = shown();

    ui.setStateImage(tasks, 0, 4);
    EXPECT_EQ(shown(), window.taskStateImages[4].toImage());
    ui.setStateImage(tasks, 0, 0);
    EXPECT_EQ(shown(), window.taskStateImages[0].toImage());
    ui.setStateImage(tasks, 0, -1);
    EXPECT_EQ(window.taskModel.stateImage(0), -1);
    EXPECT_EQ(shown(), none);
    // No picture in the other cells, nor in a list without state images.
    EXPECT_FALSE(window.taskModel.index(0, 1).data(Qt::DecorationRole).isValid());
    ui.insertRow(sections, "1");
    ui.setStateImage(sections, 0, 4);
    EXPECT_FALSE(window.sectionModel.index(0, 0).data(Qt::DecorationRole).isValid());
}

TEST_F(Lists, RowDataStaysWithItsRow) {
    fillTasks(3);
    // Deleting row 0 moves row 2 to index 1, and its data moves with it.
    ui.setRowData(tasks, 2, 42);
    ui.deleteRow(tasks, 0);
    EXPECT_EQ(window.taskModel.itemData(1), 42);
}

TEST_F(Lists, SelectionFollowsItsRowAndEndsWithIt) {
    fillTasks(3);
    EXPECT_EQ(ui.selectedRow(tasks), -1);
    window.taskList.selectRow(2);
    EXPECT_EQ(ui.selectedRow(tasks), 2);
    // A deletion above the selected row lowers its index by one, and an append below leaves it
    // unchanged. Deleting the selected row itself leaves no selection.
    ui.deleteRow(tasks, 0);
    EXPECT_EQ(ui.selectedRow(tasks), 1);
    ui.insertRow(tasks, "3");
    EXPECT_EQ(ui.selectedRow(tasks), 1);
    ui.deleteRow(tasks, 1);
    EXPECT_EQ(ui.selectedRow(tasks), -1);
}

TEST_F(Lists, AnInPlaceEditChangesTheShownTextOnly) {
    fillTasks(1);
    ui.setCellText(tasks, 0, 0, "0-0.png");
    // Column 0 accepts an edit, which reads back through QtUi in converted form. Column 2 refuses
    // one, so setData returns false and the cell stays empty.
    EXPECT_TRUE(window.taskModel.setData(window.taskModel.index(0, 0), QStringLiteral("看这里"), Qt::EditRole));
    EXPECT_EQ(ui.cellText(tasks, 0, 0), test::gbk("看这里"));
    EXPECT_FALSE(window.taskModel.setData(window.taskModel.index(0, 2), QStringLiteral("1%"), Qt::EditRole));
    EXPECT_EQ(ui.cellText(tasks, 0, 2), "");
}

// A repaint is asked for one changed cell, only while its row is on screen;
// rows scrolled into view show their current text all the same.
TEST_F(Lists, OnlyAChangedCellOnScreenIsReported) {
    // With 1000 rows, row 900 starts out below the visible part of the list, so its changes are
    // not reported until it is scrolled into view.
    fillTasks(1000);
    window.show();
    ui.setCurrentPage(downloadPage);
    std::vector<QModelIndex> changes;
    QObject::connect(&window.taskModel, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         EXPECT_EQ(from, to);
                         changes.push_back(from);
                     });
    ui.setCellText(tasks, 1, 2, "37.50%");
    // Writing the same text again produces no second report, and the writes to row 900, image
    // included, produce none at all while it is off screen.
    ui.setCellText(tasks, 1, 2, "37.50%");
    ui.setCellText(tasks, 900, 2, "12.00%");
    ui.setStateImage(tasks, 900, 4);
    ASSERT_EQ(changes, std::vector<QModelIndex>{window.taskModel.index(1, 2)});

    // After scrolling, row 900 already shows the text written while it was off screen. Row 1 is
    // now off screen, so only row 900's next change is reported.
    window.taskList.scrollTo(window.taskModel.index(900, 0));
    EXPECT_EQ(window.taskModel.index(900, 2).data().toString(), QStringLiteral("12.00%"));
    ui.setCellText(tasks, 900, 2, "13.00%");
    ui.setCellText(tasks, 1, 2, "38.00%");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], window.taskModel.index(900, 2));

    ui.setCurrentPage(fetchPage);  // the task list hidden: nothing to repaint
    ui.setCellText(tasks, 900, 2, "14.00%");
    EXPECT_EQ(changes.size(), 2u);
}

}  // namespace
}  // namespace pagiro
