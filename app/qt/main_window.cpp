#include "app/qt/main_window.h"

#include <algorithm>
#include <limits>

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include "app/qt/state_images.h"
#include "app/ui.h"

namespace pagiro {

namespace {

const QString caption = QStringLiteral("Pagiro批量下载 V1.0");
const QString credit = QStringLiteral("Pagiro团队出品");

const QColor sectionTextColour(0, 0, 255);
const QColor taskTextColour(88, 48, 224);

ListLook sectionLook() {
    return {{QStringLiteral("NO."), QStringLiteral("grpi"), QStringLiteral("gcode"), QStringLiteral("gname"),
             QStringLiteral("gstart"), QStringLiteral("gend"), QStringLiteral("gtarget"), QStringLiteral("gmain")},
            sectionTextColour,
            false,
            nullptr};
}

ListLook taskLook(const std::array<QPixmap, 5>& stateImages) {
    return {{QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("进度"), QStringLiteral("速度"),
             QStringLiteral("剩余时间"), QStringLiteral("已用时间")},
            taskTextColour,
            true,
            &stateImages};
}

void setColumnWidths(ListView& list, std::initializer_list<int> widths) {
    int column = 0;
    for (const int width : widths) list.setColumnWidth(column++, width);
}

// The font the design names, or an installed CJK face of the same kind.
QFont designFont(const QStringList& families, int pixelHeight) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}

void addItem(QMenu& menu, const QString& text, UiEvent event) {
    menu.addAction(text)->setData(static_cast<int>(event));
}

}  // namespace

UiEvent menuItemEvent(const QAction& item) { return static_cast<UiEvent>(item.data().toInt()); }

MainWindow::MainWindow(TextCodec& codec, const QString& siteOrigin)
    : taskStateImages(drawTaskStateImages()),
      sectionModel(codec, sectionLook()),
      taskModel(codec, taskLook(taskStateImages)),
      fetchTab(tabs),
      downloadTab(tabs),
      aboutTab(tabs),
      sectionMenu(QStringLiteral("右键")),
      taskMenu(QStringLiteral("右键2")) {
    setWindowTitle(caption + u' ' + credit);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(mainWindowClientSize);

    tabs.setParent(this);
    tabs.setObjectName(QStringLiteral("选择夹1"));
    tabs.setDocumentMode(true);
    tabs.setGeometry(0, 8, 608, 296);
    tabs.addTab(&fetchTab, QStringLiteral("获取"));
    tabs.addTab(&downloadTab, QStringLiteral("下载"));
    tabs.addTab(&aboutTab, QStringLiteral("关于"));
    tabs.setCurrentIndex(fetchPage);

    urlEdit.setObjectName(QStringLiteral("编辑框1"));
    urlEdit.setMaxLength(std::numeric_limits<int>::max());
    urlEdit.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    urlEdit.setText(siteOrigin + QStringLiteral("/cgi-bin/view.cgi?pub=tsn"));
    urlEdit.setCursorPosition(0);
    fetchTab.place(urlEdit, {48, 40, 432, 24});

    fetchListButton.setObjectName(QStringLiteral("按钮1"));
    fetchListButton.setText(QStringLiteral("获取列表"));
    fetchTab.place(fetchListButton, {520, 32, 72, 40});

    sectionList.setObjectName(QStringLiteral("超级列表框1"));
    connect(&sectionList, &ListView::shownRowsChanged, &sectionModel, &ListModel::setShownRows);
    sectionList.setModel(&sectionModel);
    sectionList.setItemDelegate(&sectionDelegate);
    sectionList.setTextColour(sectionTextColour);
    setColumnWidths(sectionList, {50, 50, 50, 100, 100, 100, 100, 50});
    fetchTab.place(sectionList, {0, 88, 608, 208});

    taskList.setObjectName(QStringLiteral("超级列表框2"));
    connect(&taskList, &ListView::shownRowsChanged, &taskModel, &ListModel::setShownRows);
    taskList.setModel(&taskModel);
    taskList.setItemDelegateForColumn(2, &progressDelegate);
    taskList.setIconSize(QSize(stateImageSize, stateImageSize));
    taskList.setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    taskList.verticalHeader()->setDefaultSectionSize(
        std::max(taskList.verticalHeader()->defaultSectionSize(), stateImageSize + 2));
    taskList.setTextColour(taskTextColour);
    setColumnWidths(taskList, {180, 80, 80, 80, 80, 80});
    downloadTab.place(taskList, {0, 32, 608, 264});

    titleLabel.setObjectName(QStringLiteral("标签1"));
    titleLabel.setText(caption);
    titleLabel.setFont(designFont({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK")},
                                  27));
    aboutTab.place(titleLabel, {170, 64, 268, 40});

    creditLabel.setObjectName(QStringLiteral("标签2"));
    creditLabel.setText(credit);
    creditLabel.setFont(designFont({QStringLiteral("新宋体"), QStringLiteral("NSimSun"),
                                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK")},
                                   19));
    aboutTab.place(creditLabel, {234, 120, 140, 40});

    statusBar.setParent(this);
    statusBar.setObjectName(QStringLiteral("状态条1"));
    statusBar.setSizeGripEnabled(false);
    statusBar.setGeometry(0, 307, 607, 20);
    statusText.setText(QStringLiteral("就绪！"));
    statusBar.addWidget(&statusText, 1);

    addItem(sectionMenu, QStringLiteral("批量下载此页"), UiEvent::batchDownloadChosen);
    addItem(taskMenu, QStringLiteral("开始"), UiEvent::startChosen);
    addItem(taskMenu, QStringLiteral("暂停"), UiEvent::pauseChosen);
    addItem(taskMenu, QStringLiteral("删除"), UiEvent::deleteChosen);
    addItem(taskMenu, QStringLiteral("全部开始"), UiEvent::startAllChosen);
    addItem(taskMenu, QStringLiteral("全部暂停"), UiEvent::pauseAllChosen);

    progressTimer.setObjectName(QStringLiteral("时钟1"));
    completionTimer.setObjectName(QStringLiteral("时钟2"));
    // A tick a full period after the start, not up to 5 % early or late.
    progressTimer.setTimerType(Qt::PreciseTimer);
    completionTimer.setTimerType(Qt::PreciseTimer);
}

void MainWindow::showCentred() {
    tabs.setCurrentIndex(fetchPage);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

}  // namespace pagiro
