// The window as laid out: places, texts, columns, colours, menus.

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QImage>

#include "app/qt/main_window.h"
#include "app/qt/qt_ui.h"
#include "app/qt/state_images.h"
#include "qt_test_application.h"

namespace pagiro {
namespace {

struct Window : ::testing::Test {
    QtUi ui{"http://127.0.0.1:8377"};
    MainWindow& window = ui.window();

    Window() { window.show(); }

    QRect inTabs(const QWidget& control) const {
        return {control.mapTo(&window.tabs, QPoint(0, 0)), control.size()};
    }
    static QStringList headers(const ListView& list) {
        QStringList result;
        for (int c = 0; c < list.model()->columnCount(); ++c) {
            result << list.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        }
        return result;
    }
    static std::vector<int> widths(const ListView& list) {
        std::vector<int> result;
        for (int c = 0; c < list.model()->columnCount(); ++c) result.push_back(list.columnWidth(c));
        return result;
    }
    static QStringList items(const QMenu& menu) {
        QStringList result;
        for (const QAction* item : menu.actions()) result << item->text();
        return result;
    }
};

TEST_F(Window, FixedSizeWithACloseBoxOnly) {
    EXPECT_EQ(window.size(), mainWindowClientSize);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Pagiro批量下载 V1.0 ")));
    EXPECT_TRUE(window.windowTitle().endsWith(window.creditLabel.text()));
}

TEST_F(Window, ControlsSitWhereTheDesignPutsThem) {
    EXPECT_EQ(window.tabs.geometry(), QRect(0, 8, 608, 296));
    EXPECT_EQ(inTabs(window.urlEdit), QRect(48, 40, 432, 24));
    EXPECT_EQ(inTabs(window.fetchListButton), QRect(520, 32, 72, 40));
    EXPECT_EQ(inTabs(window.sectionList), QRect(0, 88, 608, 208));
    EXPECT_EQ(window.statusBar.geometry(), QRect(0, 307, 607, 20));

    window.tabs.setCurrentIndex(downloadPage);
    EXPECT_EQ(inTabs(window.taskList), QRect(0, 32, 608, 264));
    window.tabs.setCurrentIndex(aboutPage);
    EXPECT_EQ(inTabs(window.titleLabel), QRect(170, 64, 268, 40));
    EXPECT_EQ(inTabs(window.creditLabel), QRect(234, 120, 140, 40));
}

TEST_F(Window, InitialTexts) {
    ASSERT_EQ(window.tabs.count(), 3);
    EXPECT_EQ(window.tabs.tabText(0), QStringLiteral("获取"));
    EXPECT_EQ(window.tabs.tabText(1), QStringLiteral("下载"));
    EXPECT_EQ(window.tabs.tabText(2), QStringLiteral("关于"));
    EXPECT_EQ(window.tabs.currentIndex(), fetchPage);
    EXPECT_EQ(window.urlEdit.text(), QStringLiteral("http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn"));
    EXPECT_EQ(ui.editText(), "http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn");
    EXPECT_EQ(window.fetchListButton.text(), QStringLiteral("获取列表"));
    EXPECT_EQ(window.statusText.text(), QStringLiteral("就绪！"));
    EXPECT_EQ(window.titleLabel.text(), QStringLiteral("Pagiro批量下载 V1.0"));
    EXPECT_FALSE(window.creditLabel.text().isEmpty());
    EXPECT_EQ(window.titleLabel.font().pixelSize(), 27);
    EXPECT_EQ(window.titleLabel.font().families().front(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(window.creditLabel.font().pixelSize(), 19);
    EXPECT_EQ(window.creditLabel.font().families().front(), QStringLiteral("新宋体"));
}

TEST_F(Window, ListColumnsAndLook) {
    EXPECT_EQ(headers(window.sectionList), QStringList({"NO.", "grpi", "gcode", "gname", "gstart", "gend",
                                                        "gtarget", "gmain"}));
    EXPECT_EQ(widths(window.sectionList), (std::vector<int>{50, 50, 50, 100, 100, 100, 100, 50}));
    EXPECT_EQ(headers(window.taskList), QStringList({QStringLiteral("文件名"), QStringLiteral("大小"),
                                                     QStringLiteral("进度"), QStringLiteral("速度"),
                                                     QStringLiteral("剩余时间"), QStringLiteral("已用时间")}));
    EXPECT_EQ(widths(window.taskList), (std::vector<int>{180, 80, 80, 80, 80, 80}));

    ui.insertRow(ListId::sectionList, "1");
    ui.insertRow(ListId::taskList, "0-0.png");
    const auto colour = [](const ListView& list) {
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
    // Only the task list's first column can be edited in place.
    EXPECT_TRUE(window.taskModel.flags(window.taskModel.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(window.taskModel.flags(window.taskModel.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(window.sectionModel.flags(window.sectionModel.index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(Window, TheSelectionShowsOnlyWhileTheListHasTheFocus) {
    window.activateWindow();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    const auto highlight = [&] { return window.sectionList.palette().color(QPalette::Highlight); };
    EXPECT_EQ(highlight(), QColor(Qt::white));
    window.sectionList.setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.sectionList.hasFocus(); }));
    EXPECT_NE(highlight(), QColor(Qt::white));
    window.urlEdit.setFocus();
    ASSERT_TRUE(test::processEventsUntil([&] { return !window.sectionList.hasFocus(); }));
    EXPECT_EQ(highlight(), QColor(Qt::white));
}

TEST_F(Window, MenusHoldTheirItemsInOrder) {
    EXPECT_EQ(items(window.sectionMenu), QStringList({QStringLiteral("批量下载此页")}));
    EXPECT_EQ(items(window.taskMenu), QStringList({QStringLiteral("开始"), QStringLiteral("暂停"),
                                                   QStringLiteral("删除"), QStringLiteral("全部开始"),
                                                   QStringLiteral("全部暂停")}));
    EXPECT_EQ(menuItemEvent(*window.sectionMenu.actions()[0]), UiEvent::batchDownloadChosen);
    EXPECT_EQ(menuItemEvent(*window.taskMenu.actions()[0]), UiEvent::startChosen);
    EXPECT_EQ(menuItemEvent(*window.taskMenu.actions()[1]), UiEvent::pauseChosen);
    EXPECT_EQ(menuItemEvent(*window.taskMenu.actions()[2]), UiEvent::deleteChosen);
    EXPECT_EQ(menuItemEvent(*window.taskMenu.actions()[3]), UiEvent::startAllChosen);
    EXPECT_EQ(menuItemEvent(*window.taskMenu.actions()[4]), UiEvent::pauseAllChosen);
}

TEST_F(Window, TimersStartStopped) {
    EXPECT_FALSE(window.progressTimer.isActive());
    EXPECT_FALSE(window.completionTimer.isActive());
}

TEST(StateImages, FiveDistinctPicturesOf15By15) {
    const auto images = drawTaskStateImages();
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].size(), QSize(15, 15)) << i;
        EXPECT_TRUE(images[i].hasAlphaChannel()) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(images[i].toImage(), images[j].toImage()) << i << " " << j;
    }
}

}  // namespace
}  // namespace pagiro
