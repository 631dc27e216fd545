// The task list's model over the program's TaskList, and the section list's
// model over its sections: rows, texts from the logic, numbers in roles, the
// state images, the selection as a task id, and which changes reach the view.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include "app/qt/main_window.h"
#include "app/qt/qt_text.h"
#include "column_cells.h"
#include "qt_test_application.h"
#include "task_fixture.h"

namespace pagiro {
namespace {

// Columns are looked up through test::taskColumn by their shown title, so these tests do not
// depend on fixed column numbers; a negative result means no such column, which the section-page
// test asserts against.
const int sizeColumn = test::taskColumn("大小");
const int progressColumn = test::taskColumn("进度");
const int speedColumn = test::taskColumn("速度");

// Members are built in declaration order: the images exist before the model takes them, and the
// tester, built last, is destroyed first, while the model is still whole.
struct Tasks : ::testing::Test {
    TaskStateImages images;
    TaskList list;
    TaskModel model{images};
    // Checks the model's consistency on every signal it sends.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // From here on, every add, remove and update on list reaches the model, and through it the
    // tester.
    Tasks() { model.attach(list); }

    // Reads a cell through the model's own index, so each read goes the way a view's would; the
    // role defaults to the shown text.
    QVariant at(int row, int column, int role = Qt::DisplayRole) const {
        return model.index(row, column).data(role);
    }
    QString text(int row, int column) const { return at(row, column).toString(); }
};

// The first add makes rows 0 to 2 and the second rows 3 and 4; removing first[1] (row 1) and
// second[1] (row 4) leaves first[0], first[2] and second[0], named 0.png, 2.png and 0.png.
TEST_F(Tasks, RowsFollowTheListThroughAddsAndRemoves) {
    const std::vector<TaskId> first = list.add(test::numberedTasks(3));
    const std::vector<TaskId> second = list.add(test::numberedTasks(2));
    ASSERT_EQ(model.rowCount(), 5);
    list.remove(first[1]);
    list.remove(second[1]);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(text(0, nameColumn), QStringLiteral("0.png"));
    EXPECT_EQ(text(1, nameColumn), QStringLiteral("2.png"));
    EXPECT_EQ(text(2, nameColumn), QStringLiteral("0.png"));
    EXPECT_EQ(model.taskIdAt(1), first[2]);
    EXPECT_EQ(model.taskIdAt(2), second[0]);
    // Row 3 is past the end, and a removed id has no row: both give nullopt rather than a stale
    // answer.
    EXPECT_EQ(model.taskIdAt(3), std::nullopt);
    EXPECT_EQ(model.rowOf(second[0]), 2);
    EXPECT_EQ(model.rowOf(first[1]), std::nullopt);
}

// Attaching another list replaces the first one's rows with its own four; after detach the model
// has no rows and ignores that list too.
TEST_F(Tasks, AttachingShowsTheTasksAlreadyThereAndDetachingLetsGo) {
    TaskList other;
    other.add(test::numberedTasks(4));
    model.attach(other);
    EXPECT_EQ(model.rowCount(), 4);
    list.add(test::numberedTasks(1));  // the earlier list no longer reaches the model
    EXPECT_EQ(model.rowCount(), 4);
    model.detach();
    EXPECT_EQ(model.rowCount(), 0);
    other.add(test::numberedTasks(1));
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(Tasks, EveryCellShowsTheLogicsTextAndTheNumbersHaveRolesOfTheirOwn) {
    // Row 0 is part-way (1536 of 4096 bytes) and row 1 is a plain waiting task with no size yet.
    list.add({test::runningTask("3-4.png"), test::tileTask("0-0.png")});
    for (int row = 0; row < 2; ++row) {
        const auto cells = test::taskCells(list.at(static_cast<std::size_t>(row)));
        ASSERT_EQ(model.columnCount(), static_cast<int>(cells.size()));
        for (std::size_t column = 0; column < cells.size(); ++column) {
            EXPECT_EQ(text(row, static_cast<int>(column)), toQString(cells[column])) << row << "," << column;
        }
    }
    // 1536 / 4096 = 0.375, shown as the percent 37.5.
    EXPECT_EQ(at(0, progressColumn, TaskModel::percentRole).toDouble(), 37.5);
    EXPECT_FALSE(at(1, progressColumn, TaskModel::percentRole).isValid());  // size unknown
    EXPECT_EQ(at(0, 0, TaskModel::bytesDoneRole).toLongLong(), 1536);
    EXPECT_EQ(at(0, 0, TaskModel::totalRole).toLongLong(), 4096);
    // A size not yet known reads as -1 in the total role.
    EXPECT_EQ(at(1, 0, TaskModel::totalRole).toLongLong(), -1);
    EXPECT_EQ(at(0, 0, TaskModel::speedRole).toLongLong(), 2048);
    EXPECT_EQ(at(0, 0, TaskModel::elapsedRole).toLongLong(), 7);
    EXPECT_EQ(at(0, 0, TaskModel::stateRole).toInt(), static_cast<int>(TaskState::running));
    EXPECT_EQ(at(0, 0, TaskModel::taskIdRole).toULongLong(), static_cast<qulonglong>(list.at(0).id));
    EXPECT_EQ(at(0, 0, Qt::ToolTipRole).toString(), QStringLiteral("/tmp/pagiro-qt-tests/3-4.png"));

    // Sorting reads a column's number where it shows one, its text where not.
    EXPECT_EQ(at(0, sizeColumn, TaskModel::sortRole).typeId(), QMetaType::LongLong);
    // The size column sorts by its number, so 4096 comes after 512 rather than by text order;
    // progress sorts by its percent and the name by its text.
    EXPECT_EQ(at(0, sizeColumn, TaskModel::sortRole).toLongLong(), 4096);
    EXPECT_EQ(at(0, progressColumn, TaskModel::sortRole).toDouble(), 37.5);
    EXPECT_EQ(at(0, nameColumn, TaskModel::sortRole).toString(), QStringLiteral("3-4.png"));
}

// "版面" names the section and page; sorted by it, a section's pages come in
// their order (page 10 after page 9) and sections do not mix.
TEST_F(Tasks, TheSectionPageColumnSortsBySectionThenPageNumber) {
    const int pageColumn = test::taskColumn("版面");
    ASSERT_GE(pageColumn, 0);
    // The last task has no section and page 0, and shows an empty cell.
    const std::pair<const char*, int> pages[] = {{"要闻", 10}, {"要闻二", 1}, {"要闻", 9}, {"体育", 2}, {"", 0}};
    std::vector<Task> tasks;
    for (const auto& [section, page] : pages) {
        Task task = test::tileTask("0-0.png");
        task.section = section;
        task.page = page;
        tasks.push_back(task);
    }
    list.add(tasks);
    EXPECT_EQ(text(0, pageColumn), QStringLiteral("要闻 第 10 页"));
    EXPECT_EQ(text(4, pageColumn), QString());

    // The proxy sorts by sortRole, not by the shown text: as text "第 10 页" would sort before "第 9
    // 页".
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.setSortRole(TaskModel::sortRole);
    sorted.sort(pageColumn);
    QStringList order;
    for (int row = 0; row < sorted.rowCount(); ++row) order << sorted.index(row, pageColumn).data().toString();
    // The empty cell comes first, then sections by name, and within 要闻 page 9 before page 10; 要闻二
    // stays apart from 要闻 even though one name begins with the other.
    EXPECT_EQ(order, QStringList({QString(), QStringLiteral("体育 第 2 页"), QStringLiteral("要闻 第 9 页"),
                                  QStringLiteral("要闻 第 10 页"), QStringLiteral("要闻二 第 1 页")}));
}

TEST_F(Tasks, EachStateShowsItsPictureBesideTheName) {
    const TaskState states[] = {TaskState::waiting, TaskState::running, TaskState::paused, TaskState::finished,
                                TaskState::failed};
    // One task per state, added in the same order as states, so row n holds states[n].
    for (const TaskState state : states) list.add({test::tileTask("t.png", state)});
    for (int row = 0; row < 5; ++row) {
        // The pictures are compared pixel by pixel as images; only the name column carries one.
        const QImage shown = at(row, nameColumn, Qt::DecorationRole).value<QPixmap>().toImage();
        EXPECT_EQ(shown, images[states[row]].toImage()) << row;
        EXPECT_FALSE(at(row, sizeColumn, Qt::DecorationRole).isValid());
    }
}

TEST_F(Tasks, AFailedRowSaysWhyInItsCellsAndItsToolTipBesideARedCross) {
    // Size 4096 is known but no bytes came; the failure is what the row shows.
    list.add({test::failedTask("2-5.png", {Cause::httpStatus, "404"})});
    const QString why = toQString(describe({Cause::httpStatus, "404"}));
    EXPECT_TRUE(why.contains(QStringLiteral("HTTP 404"))) << why.toStdString();
    // The tool tip is the reason, then a line break, then the target path, on the name and
    // progress cells alike.
    const QString tip = why + QStringLiteral("\n/tmp/pagiro-qt-tests/2-5.png");
    EXPECT_EQ(at(0, nameColumn, Qt::ToolTipRole).toString(), tip);
    EXPECT_EQ(at(0, progressColumn, Qt::ToolTipRole).toString(), tip);
    // The speed cell shows the reason in place of a speed.
    EXPECT_EQ(text(0, speedColumn), why);
    EXPECT_EQ(at(0, nameColumn, Qt::DecorationRole).value<QPixmap>().toImage(),
              images[TaskState::failed].toImage());
}

TEST_F(Tasks, AnEditOfTheNameChangesOnlyWhatIsShown) {
    const TaskId id = list.add({test::tileTask("0-0.png")}).front();
    // Only the name cell is editable.
    EXPECT_TRUE(model.flags(model.index(0, nameColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, sizeColumn)) & Qt::ItemIsEditable);
    ASSERT_TRUE(model.setData(model.index(0, nameColumn), QStringLiteral("mine"), Qt::EditRole));
    EXPECT_EQ(text(0, nameColumn), QStringLiteral("mine"));
    // The edit stays in the model: the list's task keeps its own name, and a later update from the
    // list does not overwrite what the user typed.
    EXPECT_EQ(list.find(id)->name, "0-0.png");
    list.update(id, [](Task& task) { task.state = TaskState::running; });
    EXPECT_EQ(text(0, nameColumn), QStringLiteral("mine"));
}

// The view on screen: a changed row reaches it only while it shows that row.
struct ShownTasks : ::testing::Test {
    MainWindow window{QStringLiteral("http://127.0.0.1:8377")};
    TaskList list;
    std::vector<TaskId> ids;

    // A thousand running tasks on the download page, shown on screen; the short wait lets the view
    // lay itself out so that rowAt answers.
    ShownTasks() {
        window.taskModel.attach(list);
        ids = list.add(test::numberedTasks(1000, TaskState::running));
        window.showCentred();
        window.tabs.setCurrentIndex(downloadPage);
        test::processEventsFor(std::chrono::milliseconds(20));
    }

    // The rows dataChanged named while every task took one step.
    std::vector<int> rowsReportedByATick() {
        QSignalSpy changed(&window.taskModel, &QAbstractItemModel::dataChanged);
        for (const TaskId id : ids) list.update(id, [](Task& task) { task.bytesDone += 512; });
        std::vector<int> rows;
        for (const QList<QVariant>& signal : changed) rows.push_back(signal[0].toModelIndex().row());
        return rows;
    }
};

TEST_F(ShownTasks, ATickReachesTheViewForTheRowsOnScreenOnly) {
    // The first and last rows whose pixels are on screen.
    const int top = window.taskList.rowAt(0);
    const int bottom = window.taskList.rowAt(window.taskList.viewport()->height() - 1);
    ASSERT_GE(top, 0);
    ASSERT_GT(bottom, top);
    std::vector<int> rows = rowsReportedByATick();
    ASSERT_FALSE(rows.empty());
    // The reported rows cover the visible ones, perhaps with a margin, but far fewer than the
    // thousand that changed.
    EXPECT_LE(rows.front(), top);
    EXPECT_GE(rows.back(), bottom);
    EXPECT_LT(rows.size(), 40u);

    // Scrolled down: those rows now, and a row that changed off screen shows
    // its current text once in sight.
    window.taskList.scrollTo(window.taskModel.index(900, 0), QAbstractItemView::PositionAtTop);
    test::processEventsFor(std::chrono::milliseconds(20));
    rows = rowsReportedByATick();
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), 899);
    EXPECT_LT(rows.size(), 40u);
    // Row 900 took two steps of 512 bytes, 1024 in all, although the first step happened while it
    // was off screen and was not reported.
    EXPECT_EQ(window.taskModel.index(900, 0).data(TaskModel::bytesDoneRole).toLongLong(), 1024);

    // Behind another page nothing is reported; showing it paints anew.
    window.tabs.setCurrentIndex(fetchPage);
    test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(rowsReportedByATick().empty());
}

TEST_F(ShownTasks, TheSelectionIsATaskAndStaysWithItWhileRowsAboveGo) {
    // Row 5 holds ids[5].
    window.taskList.selectRow(5);
    ASSERT_EQ(window.selectedTask(), ids[5]);
    // Removing rows 0 and 2 moves the selected task up to row 3, yet the selection still names
    // ids[5].
    list.remove(ids[0]);
    list.remove(ids[2]);
    EXPECT_EQ(window.selectedTask(), ids[5]);
    // Once its task is gone there is no selection at all, not a neighbouring row.
    list.remove(ids[5]);
    EXPECT_EQ(window.selectedTask(), std::nullopt);
}

// "删除已完成" on a whole edition's list: what the view is told must not grow
// with the rows removed one by one.
TEST_F(ShownTasks, RemovingManyRowsTellsTheViewPerBlockOrOnceForMost) {
    // Rows 3 to 5 and 500 of the first thousand finish too: 1,004 finished rows in three blocks
    // (3-5, 500, 1000-1999).
    list.add(test::numberedTasks(1000, TaskState::finished));  // rows 1000-1999
    for (const int row : {3, 4, 5, 500}) list.update(ids[static_cast<std::size_t>(row)], [](Task& task) {
        task.state = TaskState::finished;
    });
    const auto finished = [](const Task& task) { return task.state == TaskState::finished; };
    window.taskList.selectRow(10);
    QSignalSpy removed(&window.taskModel, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&window.taskModel, &QAbstractItemModel::modelReset);

    // 1,004 of 2,000 rows in three blocks: most go, the view is reset once.
    list.removeIf(finished);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(reset.count(), 1);
    // 2,000 - 1,004 = 996; row 3 is now ids[6] and the last row ids[999].
    ASSERT_EQ(window.taskModel.rowCount(), 996);
    EXPECT_EQ(window.taskModel.taskIdAt(3), ids[6]);
    EXPECT_EQ(window.taskModel.taskIdAt(995), ids[999]);

    // A few rows in two blocks, among many that stay: one removal per block,
    // and the selection stays with its task.
    window.taskList.selectRow(100);
    const TaskId selected = *window.selectedTask();
    // Rows 20 to 22 and row 700 make two blocks among 996 rows.
    for (const int row : {20, 21, 22, 700}) list.update(*window.taskModel.taskIdAt(row), [](Task& task) {
        task.state = TaskState::finished;
    });
    // The task just below the first block, which should move up to row 20.
    const TaskId after = *window.taskModel.taskIdAt(23);
    list.removeIf(finished);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(reset.count(), 1);
    // 996 - 4 = 992, with one rowsRemoved per block and no second reset.
    EXPECT_EQ(window.taskModel.rowCount(), 992);
    EXPECT_EQ(window.taskModel.taskIdAt(20), after);
    EXPECT_EQ(window.selectedTask(), selected);
}

TEST(Sections, RowsAreTheSectionsCellsAndANewListReplacesThem) {
    SectionModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Section a{"1", "A", "要闻", "A001", "A004", "_self", "0"};
    const Section b{"2", "B", "经济", "B001", "B008", "_blank", "1"};
    // setSections replaces the whole list, so the second call leaves only b.
    model.setSections({a, b});
    ASSERT_EQ(model.rowCount(), 2);
    const auto cells = test::sectionCells(b, 2);
    ASSERT_EQ(model.columnCount(), static_cast<int>(cells.size()));
    for (std::size_t column = 0; column < cells.size(); ++column) {
        EXPECT_EQ(model.index(1, static_cast<int>(column)).data().toString(), toQString(cells[column]));
    }
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("2"));
    model.setSections({b});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 3).data().toString(), QStringLiteral("经济"));
}

}  // namespace
}  // namespace pagiro
