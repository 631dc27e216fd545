#include "app/qt/main_window.h"

#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <span>

#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QVBoxLayout>

#include "app/about.h"
#include "app/qt/list_look.h"
#include "app/qt/qt_text.h"
#include "app/qt/section_columns.h"
#include "app/qt/task_columns.h"

namespace pagiro {

namespace {

// The build's version as the caption has always said it: major and minor.
const QString caption = QStringLiteral("Pagiro批量下载 V" PAGIRO_CAPTION_VERSION);
const QString credit = QStringLiteral("Pagiro团队出品");
const QString dailyTip = QStringLiteral("每天到时获取上面网址的整期；已保存的不再下载，没下载完整的稍后再试");

// The popup appears just off the mouse, so the click that opened it picks nothing.
const QPoint popupOffset(3, 3);

// Room for the save folder beside the tabs at the opening size, leaving the
// four tabs theirs.
constexpr int saveFolderTextWidth = 230;
// The job's bar at its narrowest, and the room around its text.
constexpr int jobProgressWidth = 160;
constexpr int jobProgressPadding = 40;

template <typename Column>
void setColumnWidths(ListView& list, std::span<const Column> columns) {
    for (std::size_t column = 0; column < columns.size(); ++column) {
        list.setColumnWidth(static_cast<int>(column), columns[column].width);
    }
}

// The font the design names, or an installed CJK face of the same kind.
QFont designFont(const QStringList& families, int pixelHeight) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

MainWindow::MainWindow(const QString& siteOrigin)
    : taskModel(taskStateImages),
      sectionMenu(QStringLiteral("右键")),
      taskMenu(QStringLiteral("右键2")),
      windowLayout(this),
      fetchLayout(&fetchTab),
      downloadLayout(&downloadTab),
      aboutLayout(&aboutTab),
      saveFolderLayout(&saveFolderBox),
      outputsLayout(&outputsBox),
      dailyLayout(&dailyBox) {
    setWindowTitle(caption + u' ' + credit);
    layOutWindow();
    layOutFetchTab(siteOrigin);
    layOutDownloadTab();
    layOutAboutTab();
    layOutSaveFolder();
    showSite(siteOrigin);
    buildMenus();
    connect(&fetchListButton, &QPushButton::clicked, this, [this] { emit listRequested(urlEdit.text()); });
    connect(&sectionList, &ListView::rightClicked, this, [this] {
        if (selectedSection()) popUp(sectionMenu);
    });
    connect(&taskList, &ListView::rightClicked, this, [this] {
        enableTaskItems();
        popUp(taskMenu);
    });
    connect(&taskList, &ListView::doubleClickedAnywhere, this,
            [this] { emit taskCommandChosen(TaskCommand::activate, selectedTask()); });
}

// At the opening size the controls keep the design's places: the edit box and
// the button on one line above the section list, the lists reaching the tabs'
// right and bottom edges. Growing the window widens the edit box and grows the
// lists.
void MainWindow::layOutWindow() {
    resize(mainWindowClientSize);
    // From the top: 8 px, the tabs, 3 px, the status bar of 20 px.
    windowLayout.setContentsMargins(0, 8, 0, 0);
    windowLayout.setSpacing(3);
    windowLayout.addWidget(&tabs, 1);
    windowLayout.addWidget(&statusBar);

    tabs.setObjectName(QStringLiteral("选择夹1"));
    tabs.setDocumentMode(true);
    tabs.addTab(&fetchTab, QStringLiteral("获取"));
    tabs.addTab(&downloadTab, QStringLiteral("下载"));
    tabs.addTab(&archiveTab, QStringLiteral("归档"));
    archiveTab.pageLayout.insertWidget(1, &diskKeepingBox);
    tabs.addTab(&aboutTab, QStringLiteral("关于"));
    tabs.setCurrentIndex(fetchPage);

    statusBar.setObjectName(QStringLiteral("状态条1"));
    statusBar.setFixedHeight(20);
    // The texts share what the bar and the site leave, the status the larger
    // part; each is cut to its share.
    statusText.setFullText(QStringLiteral("就绪！"));
    statusBar.addWidget(&statusText, 3);
    jobProgress.setFixedWidth(jobProgressWidth);
    jobProgress.setTextVisible(true);
    jobProgress.setAlignment(Qt::AlignCenter);
    jobProgress.hide();
    statusBar.addWidget(&jobProgress);
    pageNote.hide();
    statusBar.addPermanentWidget(&pageNote, 2);
    statusBar.addPermanentWidget(&siteLabel);
}

void MainWindow::layOutFetchTab(const QString& siteOrigin) {
    urlEdit.setObjectName(QStringLiteral("编辑框1"));
    urlEdit.setMaxLength(std::numeric_limits<int>::max());
    urlEdit.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    urlEdit.setText(siteOrigin + QStringLiteral("/cgi-bin/view.cgi?pub=tsn"));
    urlEdit.setCursorPosition(0);
    urlEdit.setFixedHeight(24);

    fetchListButton.setObjectName(QStringLiteral("按钮1"));
    fetchListButton.setText(QStringLiteral("获取列表"));
    fetchListButton.setFixedSize(72, 40);

    sectionList.setObjectName(QStringLiteral("超级列表框1"));
    sectionList.setModel(&sectionModel);
    sectionList.setItemDelegate(&sectionDelegate);
    sectionList.setTextColour(sectionTextColour);
    setColumnWidths(sectionList, sectionColumns());

    // Columns: 48 px, the edit box, 40 px, the button, 16 px; the list spans them.
    fetchLayout.setContentsMargins(0, 6, 0, 0);
    fetchLayout.setHorizontalSpacing(0);
    fetchLayout.setVerticalSpacing(16);
    fetchLayout.setColumnMinimumWidth(0, 48);
    fetchLayout.setColumnMinimumWidth(2, 40);
    fetchLayout.setColumnMinimumWidth(4, 16);
    fetchLayout.setColumnStretch(1, 1);
    fetchLayout.addWidget(&urlEdit, 0, 1, Qt::AlignVCenter);
    fetchLayout.addWidget(&fetchListButton, 0, 3);
    // Under the address it saves every day, above the list.
    fetchLayout.addWidget(&dailyBox, 1, 1, 1, 3);
    fetchLayout.addWidget(&sectionList, 2, 0, 1, 5);
    fetchLayout.setRowStretch(2, 1);

    editionPdfBox.setText(QStringLiteral("整期 PDF"));
    editionPdfBox.setToolTip(QStringLiteral("下载全部版面时，再生成一个整期 PDF（刊名_日期.pdf），带版面书签和页码标签"));
    textBox.setText(QStringLiteral("识别文字"));
    textBox.setToolTip(QStringLiteral("识别每页的文字：存为页面旁的 .txt，叠在 PDF 里可选可搜，并进入归档搜索"));
    connect(&editionPdfBox, &QCheckBox::toggled, this, &MainWindow::editionPdfChosen);
    connect(&textBox, &QCheckBox::toggled, this, &MainWindow::recogniseTextChosen);
    outputsLayout.setContentsMargins(0, 0, 0, 0);
    outputsLayout.setSpacing(6);
    outputsLayout.addWidget(&editionPdfBox);
    outputsLayout.addWidget(&textBox);

    dailyCheck.setText(QStringLiteral("每天自动下载"));
    dailyCheck.setToolTip(dailyTip);
    dailyTime.setDisplayFormat(QStringLiteral("HH:mm"));
    installTimerButton.setText(QStringLiteral("安装定时任务"));
    installTimerButton.setToolTip(QStringLiteral("不开窗口也每天下载：systemd 用户定时器（或 cron）运行 pagiro-get"));
    dailyLayout.setContentsMargins(0, 0, 0, 0);
    dailyLayout.setSpacing(6);
    dailyLayout.addWidget(&outputsBox);
    dailyLayout.addSpacing(12);
    dailyLayout.addWidget(&dailyCheck);
    dailyLayout.addWidget(&dailyTime);
    dailyLayout.addWidget(&installTimerButton);
    dailyLayout.addWidget(&dailyStatus, 1);
    const auto chosen = [this] { emit dailyChosen(dailyCheck.isChecked(), dailyTime.time()); };
    connect(&dailyCheck, &QCheckBox::toggled, this, chosen);
    // Typed or stepped, the time is chosen once it has stood still a moment
    // or the box is left, not only when it loses the focus; not at each
    // digit, where "1" on the way to 10:00 would be 01:30, already past, and
    // start the day's run at once.
    dailyTimeSettling.setSingleShot(true);
    dailyTimeSettling.setInterval(800);
    connect(&dailyTime, &QTimeEdit::timeChanged, &dailyTimeSettling, qOverload<>(&QTimer::start));
    connect(&dailyTimeSettling, &QTimer::timeout, this, chosen);
    connect(&dailyTime, &QTimeEdit::editingFinished, this, [this, chosen] {
        if (!dailyTimeSettling.isActive()) return;
        dailyTimeSettling.stop();
        chosen();
    });
    connect(&installTimerButton, &QPushButton::clicked, this, [this] { emit installTimerChosen(); });
}

// At the opening size the row leaves the line little room: the tick box's
// tip says it whole too.
void MainWindow::showDailyStatus(const QString& text) {
    dailyStatus.setFullText(text);
    dailyStatus.setToolTip(text);
    dailyCheck.setToolTip(text.isEmpty() ? dailyTip : dailyTip + u'\n' + text);
}

void MainWindow::showDaily(bool on, const QTime& time) {
    const QSignalBlocker quietCheck(dailyCheck);
    const QSignalBlocker quietTime(dailyTime);
    dailyCheck.setChecked(on);
    dailyTime.setTime(time);
}

void MainWindow::layOutDownloadTab() {
    taskList.setObjectName(QStringLiteral("超级列表框2"));
    connect(&taskList, &ListView::shownRowsChanged, &taskModel, &TaskModel::setShownRows);
    // The list follows the work: the rows downloading are brought into view,
    // unless the user scrolled away from them; scrolling back to them (or to
    // the end) follows again.
    connect(&taskModel, &TaskModel::runningOutOfView, this, [this](int row) {
        if (!followingWork_) return;
        const QScopedValueRollback following(scrollingToWork_, true);
        taskList.scrollTo(taskModel.index(row, 0), QAbstractItemView::PositionAtCenter);
    });
    connect(&taskModel, &TaskModel::runningInView, this, [this] { followingWork_ = true; });
    connect(taskList.verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (scrollingToWork_) return;
        followingWork_ = value == taskList.verticalScrollBar()->maximum();
    });
    taskList.setModel(&taskModel);
    for (std::size_t column = 0; column < taskColumns().size(); ++column) {
        if (taskColumns()[column].progressBar) {
            taskList.setItemDelegateForColumn(static_cast<int>(column), &progressDelegate);
        }
    }
    taskList.setIconSize(QSize(stateImageSize, stateImageSize));
    taskList.setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    taskList.verticalHeader()->setDefaultSectionSize(
        std::max(taskList.verticalHeader()->defaultSectionSize(), stateImageSize + 2));
    taskList.setTextColour(taskTextColour);
    setColumnWidths(taskList, taskColumns());

    downloadLayout.setContentsMargins(0, 6, 0, 0);
    downloadLayout.addWidget(&taskList, 1);
}

void MainWindow::layOutAboutTab() {
    titleLabel.setObjectName(QStringLiteral("标签1"));
    titleLabel.setText(caption);
    titleLabel.setFont(designFont({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK")},
                                  27));
    titleLabel.setFixedSize(268, 40);

    creditLabel.setObjectName(QStringLiteral("标签2"));
    creditLabel.setText(credit);
    creditLabel.setFont(designFont({QStringLiteral("新宋体"), QStringLiteral("NSimSun"),
                                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK")},
                                   19));
    creditLabel.setFixedSize(140, 40);

    // Both centred across the page, as the design places them.
    aboutLayout.setContentsMargins(0, 38, 0, 0);
    aboutLayout.setSpacing(16);
    aboutLayout.addWidget(&titleLabel, 0, Qt::AlignHCenter);
    aboutLayout.addWidget(&creditLabel, 0, Qt::AlignHCenter);

    aboutDetails.setText(toQString(aboutText(PAGIRO_VERSION, "Qt " + std::string(qVersion()), findLanguageData())));
    aboutDetails.setWordWrap(true);
    aboutDetails.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    aboutDetails.setTextInteractionFlags(Qt::TextSelectableByMouse);
    aboutDetails.setContentsMargins(16, 0, 16, 0);
    aboutLayout.addWidget(&aboutDetails, 1);
}

// Beside the tabs, so it is at hand on every page and moves none of the
// controls below them. Alone there: the tabs must keep room for their names.
void MainWindow::layOutSaveFolder() {
    saveFolderLabel.setFixedWidth(saveFolderTextWidth);
    saveFolderLabel.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    saveFolderButton.setText(QStringLiteral("保存位置"));
    saveFolderLayout.setContentsMargins(0, 0, 6, 0);
    saveFolderLayout.setSpacing(4);
    saveFolderLayout.addWidget(&saveFolderLabel);
    saveFolderLayout.addWidget(&saveFolderButton);
    tabs.setCornerWidget(&saveFolderBox, Qt::TopRightCorner);
    connect(&saveFolderButton, &QToolButton::clicked, this, &MainWindow::chooseSaveFolder);
}

void MainWindow::showSite(const QString& origin) { siteLabel.setText(QStringLiteral("站点：") + origin); }

void MainWindow::showSaveFolder(const QString& folder) {
    saveFolderLabel.setText(
        saveFolderLabel.fontMetrics().elidedText(folder, Qt::ElideMiddle, saveFolderTextWidth));
    saveFolderLabel.setToolTip(folder);
    saveFolderButton.setToolTip(folder);
}

void MainWindow::showEditionPdf(bool on) {
    const QSignalBlocker quiet(editionPdfBox);
    editionPdfBox.setChecked(on);
}

void MainWindow::showRecogniseText(bool on) {
    const QSignalBlocker quiet(textBox);
    textBox.setChecked(on);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::showStatus(const QString& text) { statusText.setFullText(text); }

void MainWindow::showNote(const QString& text) {
    pageNote.setFullText(text);
    pageNote.setVisible(!text.isEmpty());
}

void MainWindow::showJobProgress(int done, int asked, const QString& text) {
    // As wide as its text (the numbers grow; the bar never narrows again).
    const int room = jobProgress.fontMetrics().horizontalAdvance(text) + jobProgressPadding;
    if (room > jobProgress.width()) jobProgress.setFixedWidth(room);
    jobProgress.setRange(0, std::max(asked, 1));
    jobProgress.setValue(std::min(done, asked));
    // A format of its own: "%" is the bar's placeholder sign.
    jobProgress.setFormat(QString(text).replace(u'%', QStringLiteral("%%")));
    jobProgress.setToolTip(text);
    jobProgress.show();
}

void MainWindow::chooseSaveFolder() {
    // The dialog deletes itself once dismissed, or goes with the window.
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("保存位置"), saveFolderLabel.toolTip());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog.get(), &QFileDialog::fileSelected, this,
            [this](const QString& folder) { emit saveFolderChosen(folder); });
    dialog.release()->open();
}

void MainWindow::buildMenus() {
    connect(sectionMenu.addAction(QStringLiteral("批量下载此页")), &QAction::triggered, this, [this] {
        if (const auto section = selectedSection()) emit sectionDownloadChosen(*section);
    });
    connect(sectionMenu.addAction(QStringLiteral("批量下载全部版面")), &QAction::triggered, this,
            [this] { emit allSectionsDownloadChosen(); });

    const auto addTaskItem = [this](const QString& text, TaskCommand command, bool onTheSelectedRow) {
        QAction* const item = taskMenu.addAction(text);
        connect(item, &QAction::triggered, this, [this, command] { emit taskCommandChosen(command, selectedTask()); });
        (onTheSelectedRow ? rowItems_ : listItems_).push_back(item);
    };
    addTaskItem(QStringLiteral("开始"), TaskCommand::start, true);
    addTaskItem(QStringLiteral("暂停"), TaskCommand::pause, true);
    addTaskItem(QStringLiteral("删除"), TaskCommand::remove, true);
    addTaskItem(QStringLiteral("全部开始"), TaskCommand::startAll, false);
    startAllItem_ = listItems_.back();
    addTaskItem(QStringLiteral("全部暂停"), TaskCommand::pauseAll, false);
    addTaskItem(QStringLiteral("打开所在文件夹"), TaskCommand::openFolder, true);
    addTaskItem(QStringLiteral("打开 PDF"), TaskCommand::openPdf, true);
    addTaskItem(QStringLiteral("删除已完成"), TaskCommand::removeFinished, false);
}

// An item that could not act is shown disabled rather than doing nothing:
// a row's items without a selected row, the list's on an empty list.
void MainWindow::enableTaskItems() {
    const bool selected = selectedTask().has_value();
    const bool rows = taskModel.rowCount() > 0;
    for (QAction* item : rowItems_) item->setEnabled(selected);
    for (QAction* item : listItems_) item->setEnabled(rows);
    startAllItem_->setEnabled(rows || startAllActsBesideTasks());
}

// Not exec(): the menu runs in the window's own event loop, and the chosen
// item's signal comes after the click that chose it, as an event of its own.
void MainWindow::popUp(QMenu& menu) { menu.popup(QCursor::pos() + popupOffset); }

std::optional<std::size_t> MainWindow::selectedSection() const {
    const QModelIndexList rows = sectionList.selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(rows.front().row());
}

std::optional<TaskId> MainWindow::selectedTask() const {
    const QModelIndexList rows = taskList.selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return taskModel.taskIdAt(rows.front().row());
}

void MainWindow::showCentred() {
    tabs.setCurrentIndex(fetchPage);
    resize(mainWindowClientSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

}  // namespace pagiro
