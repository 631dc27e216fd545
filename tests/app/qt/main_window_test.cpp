// The window as laid out: size, places, texts, columns, colours, menus, and
// what the user's clicks ask for.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/qt/main_window.h"
#include "qt_test_application.h"
#include "task_fixture.h"
#include "window_driver.h"

namespace pagiro {
namespace {

using test::rightClick;
using test::rowCentre;

// Checks the main window on its own, with no App behind it: the Window fixture attaches a TaskList
// to the window's task model and shows the window centred. Each test then either measures sizes,
// places, texts, columns, colours and menu items, or drives the mouse and keys through the test
// driver and watches the window's signals with QSignalSpy. Menus builds on Window: it adds three
// sections and three numbered tasks, and it puts the cursor at a fixed point so the menu's
// position can be checked. The section() helper fills every field from one code; for example "A"
// gives grpi "grpiA", first page "A001" and last page "A004".
Section section(const std::string& code, const std::string& name) {
    return {"grpi" + code, code, name, code + "001", code + "004", "_self", "0"};
}

// Every test gets a new window for the same fixed origin, and a TaskList already attached to its
// model, so tasks added later in a test show up as rows of the task list.
struct Window : ::testing::Test {
    MainWindow window{QStringLiteral("http://127.0.0.1:8377")};
    TaskList tasks;

    Window() {
        window.taskModel.attach(tasks);
        window.showCentred();
    }

    // Keeps the control's size but moves its top-left corner into the tab widget's coordinates, so
    // design rectangles are compared within the tab page wherever the tab widget sits in the
    // window; the address box, for instance, is expected at (48, 40).
    QRect inTabs(const QWidget& control) const { return {control.mapTo(&window.tabs, QPoint(0, 0)), control.size()}; }
    // Reads the display text of each model column's horizontal header, in column order.
    static QStringList headers(const ListView& list) {
        QStringList result;
        for (int c = 0; c < list.model()->columnCount(); ++c) {
            result << list.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        }
        return result;
    }
    // Reads the view's current width for each model column; these are compared with the design
    // widths, such as 180 for the task list's file name column.
    static std::vector<int> widths(const ListView& list) {
        std::vector<int> result;
        for (int c = 0; c < list.model()->columnCount(); ++c) result.push_back(list.columnWidth(c));
        return result;
    }
    // Lists the menu's action texts in the order the menu holds them, for comparison with the
    // expected item lists.
    static QStringList items(const QMenu& menu) {
        QStringList result;
        for (const QAction* item : menu.actions()) result << item->text();
        return result;
    }
};

// Within a few pixels: how tall the tab strip is depends on the style.
void expectNear(const QRect& actual, const QRect& design, int slack) {
    // Each edge is checked on its own, and each message names the design corner, so one run
    // reports every edge that is off.
    EXPECT_NEAR(actual.left(), design.left(), slack) << "design " << design.x() << "," << design.y();
    EXPECT_NEAR(actual.top(), design.top(), slack) << "design " << design.x() << "," << design.y();
    EXPECT_NEAR(actual.width(), design.width(), slack) << "design " << design.x() << "," << design.y();
    EXPECT_NEAR(actual.height(), design.height(), slack) << "design " << design.x() << "," << design.y();
}

TEST_F(Window, OpensAtTheDesignSizeAndCanBeResized) {
    // The window opens at exactly the design size, with a minimum below it and maximums above it
    // in both directions, so the user can resize it either way.
    EXPECT_EQ(window.size(), mainWindowClientSize);
    EXPECT_LT(window.minimumSize().width(), mainWindowClientSize.width());
    EXPECT_GT(window.maximumSize().width(), mainWindowClientSize.width());
    EXPECT_GT(window.maximumSize().height(), mainWindowClientSize.height());
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Pagiro批量下载 V1.0 "))) << window.windowTitle().toStdString();
    // The caption ends with the credit label's own text, so a change to that label must show in
    // the caption as well.
    EXPECT_TRUE(window.windowTitle().endsWith(window.creditLabel.text()));
}

TEST_F(Window, AtTheOpeningSizeControlsSitWhereTheDesignPutsThem) {
    // The tab widget may be off by 1 pixel and the status bar by none; the controls inside the
    // tabs may be off by up to 8 because of the style's tab strip.
    expectNear(window.tabs.geometry(), {0, 8, 608, 296}, 1);
    expectNear(window.statusBar.geometry(), {0, 307, 607, 20}, 0);
    expectNear(inTabs(window.urlEdit), {48, 40, 432, 24}, 8);
    expectNear(inTabs(window.fetchListButton), {520, 32, 72, 40}, 8);
    // The list gives "每天自动下载" a row under the address.
    expectNear(inTabs(window.sectionList), {0, 130, 608, 166}, 8);
    // These two are exact even though the rectangles above allow 8 pixels of slack.
    EXPECT_EQ(window.urlEdit.x(), 48);
    EXPECT_EQ(window.fetchListButton.size(), QSize(72, 40));

    // Each page is made current before its controls are measured.
    window.tabs.setCurrentIndex(downloadPage);
    expectNear(inTabs(window.taskList), {0, 32, 608, 264}, 8);
    window.tabs.setCurrentIndex(aboutPage);
    expectNear(inTabs(window.titleLabel), {170, 64, 268, 40}, 8);
    expectNear(inTabs(window.creditLabel), {234, 120, 140, 40}, 8);
}

TEST_F(Window, GrowingTheWindowGrowsTheListsAndTheAddress) {
    window.tabs.setCurrentIndex(downloadPage);
    // Sizes are taken only after 20 ms of event processing, so that pending layout has run.
    test::processEventsFor(std::chrono::milliseconds(20));
    const QSize sections = window.sectionList.size(), tasks = window.taskList.size();
    const int address = window.urlEdit.width();

    // The window grows by 400×300. The task list must grow by exactly the same, the address box by
    // the 400 of width only, while the button keeps its 72×40 and the status bar its 20 pixels of
    // height.
    window.resize(mainWindowClientSize + QSize(400, 300));
    test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(window.taskList.size(), tasks + QSize(400, 300));
    // The section list sits on the fetch page, so that page is made current and laid out before
    // the list is measured.
    window.tabs.setCurrentIndex(fetchPage);
    test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(window.sectionList.size(), sections + QSize(400, 300));
    EXPECT_EQ(window.urlEdit.width(), address + 400);
    EXPECT_EQ(window.fetchListButton.size(), QSize(72, 40));
    EXPECT_EQ(window.statusBar.height(), 20);
}

TEST_F(Window, InitialTexts) {
    // Exactly four tabs, in this order; fetchPage, downloadPage and aboutPage are used as indexes
    // into them.
    ASSERT_EQ(window.tabs.count(), 4);
    EXPECT_EQ(window.tabs.tabText(0), QStringLiteral("获取"));
    EXPECT_EQ(window.tabs.tabText(1), QStringLiteral("下载"));
    EXPECT_EQ(window.tabs.tabText(2), QStringLiteral("归档"));
    EXPECT_EQ(window.tabs.tabText(3), QStringLiteral("关于"));
    EXPECT_EQ(window.tabs.currentIndex(), fetchPage);
    EXPECT_EQ(window.urlEdit.text(), QStringLiteral("http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn"));
    EXPECT_EQ(window.fetchListButton.text(), QStringLiteral("获取列表"));
    EXPECT_EQ(window.statusText.fullText(), QStringLiteral("就绪！"));
    EXPECT_EQ(window.titleLabel.text(), QStringLiteral("Pagiro批量下载 V1.0"));
    // One version: the caption's is the build's, which "关于" says whole,
    // with the libraries and the language data.
    EXPECT_TRUE(QStringLiteral(PAGIRO_VERSION).startsWith(QStringLiteral("1.0."))) << PAGIRO_VERSION;
    const QString details = window.aboutDetails.text();
    EXPECT_TRUE(details.startsWith(QStringLiteral("版本 " PAGIRO_VERSION "\n"))) << details.toStdString();
    // Each part is checked separately, so a failure names the part that is missing.
    for (const char* part : {"许可", "Qt 6.", "libcurl ", "qpdf ", "SQLite ", "tesseract ", "文字识别语言数据"}) {
        EXPECT_TRUE(details.contains(QString::fromUtf8(part))) << part << " in " << details.toStdString();
    }
    EXPECT_EQ(window.creditLabel.text(), QStringLiteral("Pagiro团队出品"));
    // Checks the exact pixel sizes and the first font family named, not whichever font the
    // platform ends up using.
    EXPECT_EQ(window.titleLabel.font().pixelSize(), 27);
    EXPECT_EQ(window.titleLabel.font().families().front(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(window.creditLabel.font().pixelSize(), 19);
    EXPECT_EQ(window.creditLabel.font().families().front(), QStringLiteral("新宋体"));
}

TEST_F(Window, ListColumnsAndLook) {
    EXPECT_EQ(headers(window.sectionList),
              QStringList({"NO.", "grpi", "gcode", "gname", "gstart", "gend", "gtarget", "gmain"}));
    // Eight section columns with design widths in pixels, checked in the same order as the headers
    // above.
    EXPECT_EQ(widths(window.sectionList), (std::vector<int>{50, 50, 50, 100, 100, 100, 100, 50}));
    EXPECT_EQ(headers(window.taskList), QStringList({QStringLiteral("文件名"), QStringLiteral("大小"),
                                                     QStringLiteral("进度"), QStringLiteral("速度"),
                                                     QStringLiteral("剩余时间"), QStringLiteral("已用时间"),
                                                     QStringLiteral("版面")}));
    EXPECT_EQ(widths(window.taskList), (std::vector<int>{180, 80, 80, 80, 80, 80, 100}));
    for (int column = 0; column < window.taskModel.columnCount(); ++column) {
        // Only the "进度" column, index 2, is drawn by the progress delegate; every other column
        // must use something else.
        const bool bar = window.taskList.itemDelegateForColumn(column) == &window.progressDelegate;
        EXPECT_EQ(bar, column == 2) << column;  // "进度" only
    }

    // One section and one task are added so that both lists have a row 0 whose colour can be read.
    window.sectionModel.setSections({section("A", "要闻")});
    tasks.add({test::tileTask("0-0.png")});
    const auto colour = [](const ListView& list) {
        // The colour comes from the model's foreground brush for row 0, column 0, not from a
        // rendered pixel.
        return list.model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color();
    };
    EXPECT_EQ(colour(window.sectionList), QColor(0, 0, 255));
    EXPECT_EQ(colour(window.taskList), QColor(88, 48, 224));
    for (const ListView* list : {&window.sectionList, &window.taskList}) {
        EXPECT_TRUE(list->showGrid());
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(list->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_FALSE(list->horizontalHeader()->isHidden());
    }
}

TEST_F(Window, TheSelectionShowsOnlyWhileTheListHasTheFocus) {
    // Focus only moves within an active window, so the test waits for activation before checking
    // focus.
    window.activateWindow();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    const auto highlight = [&] { return window.sectionList.palette().color(QPalette::Highlight); };
    window.urlEdit.setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.urlEdit.hasFocus(); }));
    // While the list lacks focus, its highlight colour is the same white as its background, so the
    // selected row cannot be seen.
    EXPECT_EQ(highlight(), QColor(Qt::white));
    window.sectionList.setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.sectionList.hasFocus(); }));
    EXPECT_NE(highlight(), QColor(Qt::white));
}

TEST_F(Window, MenusHoldTheirItemsInOrder) {
    // The order matters: the other tests pick items by their index in these lists; for example,
    // item 6 of the task menu is "打开 PDF".
    EXPECT_EQ(items(window.sectionMenu),
              QStringList({QStringLiteral("批量下载此页"), QStringLiteral("批量下载全部版面")}));
    EXPECT_EQ(items(window.taskMenu),
              QStringList({QStringLiteral("开始"), QStringLiteral("暂停"), QStringLiteral("删除"),
                           QStringLiteral("全部开始"), QStringLiteral("全部暂停"), QStringLiteral("打开所在文件夹"),
                           QStringLiteral("打开 PDF"), QStringLiteral("删除已完成")}));
}

TEST_F(Window, FetchListAsksWithTheAddressAsTyped) {
    QSignalSpy asked(&window, &MainWindow::listRequested);
    // The address includes a non-ASCII query part; the signal must carry the text exactly as
    // typed, with nothing re-encoded.
    window.urlEdit.setText(QStringLiteral("http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn&d=要闻"));
    window.fetchListButton.click();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.front().front().toString(), window.urlEdit.text());
}

// Digits typed over the daily time's hours and minutes choose that time as
// they make it whole, as the arrows do, without leaving the box first.
TEST_F(Window, TheDailyTimeTakesTypedDigits) {
    // The box starts at 06:30. It is shown so that clicks and keys reach its inner line edit.
    window.showDaily(true, QTime(6, 30));
    window.show();
    QSignalSpy chosen(&window, &MainWindow::dailyChosen);
    QLineEdit* const edit = window.dailyTime.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const QFontMetrics metrics(edit->font());
    const auto clickAt = [&](int character) {
        // The click lands 3 pixels past the text width of the first characters; with the text
        // "06:30", clickAt(1) lands inside "06" and clickAt(4) inside "30".
        const int x = edit->contentsRect().left() + 3 + metrics.horizontalAdvance(edit->text().left(character));
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
    };
    clickAt(1);  // inside "06"
    QTest::keyClicks(&window.dailyTime, QStringLiteral("07"));
    clickAt(4);  // inside "30"
    QTest::keyClicks(&window.dailyTime, QStringLiteral("45"));
    EXPECT_EQ(window.dailyTime.time(), QTime(7, 45)) << window.dailyTime.text().toStdString() << " "
                                                    << window.dailyTime.time().toString().toStdString();
    // Chosen once, when the time has stood still, not at each digit.
    EXPECT_EQ(chosen.count(), 0);
    ASSERT_TRUE(test::processEventsUntil([&] { return chosen.count() > 0; }));
    test::processEventsFor(std::chrono::milliseconds(100));
    ASSERT_EQ(chosen.count(), 1);
    // The signal carries the enabled flag given to showDaily and the typed time, 07:45.
    EXPECT_TRUE(chosen.back().at(0).toBool());
    EXPECT_EQ(chosen.back().at(1).toTime(), QTime(7, 45));
}

// The task list follows the rows downloading while the user leaves it be;
// scrolled away by hand it stays, until the user comes back to the work.
TEST_F(Window, TheTaskListFollowsTheWorkUnlessScrolledAway) {
    window.tabs.setCurrentIndex(downloadPage);
    // With 400 rows the list cannot show them all, so row 250 starts out of view.
    const std::vector<TaskId> ids = tasks.add(test::numberedTasks(400));
    test::processEventsFor(std::chrono::milliseconds(20));
    // A row counts as shown when its rectangle is valid and overlaps the viewport.
    const auto shown = [&](std::size_t row) {
        const QRect rect = window.taskList.visualRect(window.taskModel.index(static_cast<int>(row), 0));
        return rect.isValid() && window.taskList.viewport()->rect().intersects(rect);
    };
    const auto run = [&](std::size_t row) {
        // Marking a row running is what the list follows; the 20 ms of events let the view react
        // to it.
        tasks.update(ids[row], [](Task& task) { task.state = TaskState::running; });
        test::processEventsFor(std::chrono::milliseconds(20));
    };
    ASSERT_FALSE(shown(250));
    run(250);
    EXPECT_TRUE(shown(250));

    QScrollBar* const bar = window.taskList.verticalScrollBar();
    // Scrolling back to the top counts as the user moving away from the work, so row 300 starting
    // must not move the list.
    bar->setValue(0);  // the user looks at the first rows
    run(300);
    EXPECT_FALSE(shown(300));
    EXPECT_EQ(bar->value(), 0);

    // Coming back to the end turns following back on, even though row 200 lies above the end and
    // the list must scroll up to reach it.
    bar->setValue(bar->maximum());  // and goes to the end: followed again
    run(200);
    EXPECT_TRUE(shown(200));
}

struct Menus : Window {
    Menus() {
        window.sectionModel.setSections({section("A", "要闻"), section("B", "经济"), section("C", "体育")});
        ids = tasks.add(test::numberedTasks(3));
        // With the cursor fixed here, each menu is expected to open 3 pixels right and 3 pixels
        // down from it.
        QCursor::setPos(100, 100);
    }
    std::vector<TaskId> ids;
};

TEST_F(Menus, ARightClickOnASectionSelectsItAndItsItemsAskForItOrForAll) {
    QSignalSpy one(&window, &MainWindow::sectionDownloadChosen);
    QSignalSpy all(&window, &MainWindow::allSectionsDownloadChosen);
    // Item 0 asks for the clicked section and item 1 for all of them; the menu is reopened for
    // each item and must close before the next.
    for (const int item : {0, 1}) {
        rightClick(window.sectionList, rowCentre(window.sectionList, 1));
        EXPECT_EQ(window.selectedSection(), std::optional<std::size_t>(1));
        QMenu* const menu = test::openMenu();
        ASSERT_EQ(menu, &window.sectionMenu);
        EXPECT_EQ(menu->pos(), QCursor::pos() + QPoint(3, 3));
        test::pickItem(*menu, item);
        ASSERT_TRUE(test::processEventsUntil([&] { return !test::openMenu(); }));
    }
    ASSERT_EQ(one.count(), 1);
    // The one-section signal carries the row index, here 1, as a std::size_t.
    EXPECT_EQ(one.front().front().value<std::size_t>(), 1u);
    EXPECT_EQ(all.count(), 1);
}

TEST_F(Menus, ARightClickBelowTheSectionsClearsTheSelectionAndShowsNoMenu) {
    // A selection made before the click must be cleared by a right-click on empty space below the
    // rows.
    window.sectionList.selectRow(2);
    rightClick(window.sectionList, test::belowTheRows(window.sectionList));
    EXPECT_EQ(window.selectedSection(), std::nullopt);
    EXPECT_EQ(test::openMenu(), nullptr);
}

TEST_F(Menus, EachTaskItemAsksForItsCommandOnTheTaskUnderTheClick) {
    window.tabs.setCurrentIndex(downloadPage);
    QSignalSpy chosen(&window, &MainWindow::taskCommandChosen);
    // The commands are listed in the menu's order, so item i must emit commands[i], each time with
    // the id of the task on row 2.
    const TaskCommand commands[] = {TaskCommand::start,    TaskCommand::pause,      TaskCommand::remove,
                                    TaskCommand::startAll, TaskCommand::pauseAll,   TaskCommand::openFolder,
                                    TaskCommand::openPdf,  TaskCommand::removeFinished};
    for (int item = 0; item < static_cast<int>(std::size(commands)); ++item) {
        rightClick(window.taskList, rowCentre(window.taskList, 2));
        QMenu* const menu = test::openMenu();
        ASSERT_EQ(menu, &window.taskMenu);
        test::pickItem(*menu, item);
        ASSERT_TRUE(test::processEventsUntil([&] { return !test::openMenu(); }));
        ASSERT_EQ(chosen.count(), item + 1);
        EXPECT_EQ(chosen.back()[0].value<TaskCommand>(), commands[item]);
        EXPECT_EQ(chosen.back()[1].value<std::optional<TaskId>>(), ids[2]);
    }
}

// On empty space the menu shows with no task: the items of a row disabled,
// the list's enabled; on an empty list every item is disabled, so none
// seems to act and does nothing.
TEST_F(Menus, TheTaskMenuShowsOnEmptySpaceTooWithNoTaskAndOnlyWhatCanActEnabled) {
    window.tabs.setCurrentIndex(downloadPage);
    window.taskList.selectRow(0);
    QSignalSpy chosen(&window, &MainWindow::taskCommandChosen);
    const auto enabled = [](const QMenu& menu) {
        QList<bool> on;
        for (const QAction* item : menu.actions()) on.append(item->isEnabled());
        return on;
    };
    rightClick(window.taskList, test::belowTheRows(window.taskList));
    QMenu* menu = test::openMenu();
    ASSERT_EQ(menu, &window.taskMenu);
    // On empty space only "全部开始", "全部暂停" and "删除已完成" are enabled. Picking "全部开始" sends startAll
    // with no task id, even though row 0 was selected.
    EXPECT_EQ(enabled(*menu), QList<bool>({false, false, false, true, true, false, false, true}));
    test::pickItem(*menu, 3);
    ASSERT_TRUE(test::processEventsUntil([&] { return chosen.count() == 1; }));
    EXPECT_EQ(chosen.back()[0].value<TaskCommand>(), TaskCommand::startAll);
    EXPECT_EQ(chosen.back()[1].value<std::optional<TaskId>>(), std::nullopt);
    ASSERT_TRUE(test::processEventsUntil([&] { return !test::openMenu(); }));

    // With every task removed, a click at (20, 20) cannot hit a row, and all eight items must be
    // disabled.
    tasks.removeIf([](const Task&) { return true; });
    test::processEventsFor(std::chrono::milliseconds(20));
    rightClick(window.taskList, QPoint(20, 20));
    ASSERT_EQ(menu = test::openMenu(), &window.taskMenu);
    EXPECT_EQ(enabled(*menu), QList<bool>(8, false));
    menu->close();
    ASSERT_TRUE(test::processEventsUntil([&] { return !test::openMenu(); }));

    // After a restart the list is empty while a page's text or a PDF that
    // failed waits for "全部开始": that item alone can act.
    window.startAllActsBesideTasks = [] { return true; };
    rightClick(window.taskList, QPoint(20, 20));
    ASSERT_EQ(menu = test::openMenu(), &window.taskMenu);
    EXPECT_EQ(enabled(*menu), QList<bool>({false, false, false, true, false, false, false, false}));
}

TEST_F(Menus, ADoubleClickActivatesTheTaskUnderIt) {
    window.tabs.setCurrentIndex(downloadPage);
    QSignalSpy chosen(&window, &MainWindow::taskCommandChosen);
    test::doubleClick(window.taskList, rowCentre(window.taskList, 1));
    // Only the last signal is checked, and it must carry activate and the id of row 1.
    ASSERT_GE(chosen.count(), 1);
    EXPECT_EQ(chosen.back()[0].value<TaskCommand>(), TaskCommand::activate);
    EXPECT_EQ(chosen.back()[1].value<std::optional<TaskId>>(), ids[1]);
}

TEST(StateImages, FiveDistinctPicturesOf15By15AndARedCrossForAFailure) {
    const TaskStateImages images;
    const TaskState states[] = {TaskState::waiting, TaskState::running, TaskState::paused, TaskState::finished,
                                TaskState::failed};
    // Every state's image is compared with each earlier one, 10 pairs for five states, so no two
    // states share a picture.
    for (std::size_t i = 0; i < std::size(states); ++i) {
        EXPECT_EQ(images[states[i]].size(), QSize(15, 15)) << i;
        EXPECT_TRUE(images[states[i]].hasAlphaChannel()) << i;
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(images[states[i]].toImage(), images[states[j]].toImage()) << i << " " << j;
        }
    }
    // Pixel (7, 7) is the centre of the 15×15 image, where the red cross is expected: strong red,
    // little green or blue.
    const QColor centre = images[TaskState::failed].toImage().pixelColor(7, 7);
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 80);
    EXPECT_LT(centre.blue(), 80);
}

}  // namespace
}  // namespace pagiro
