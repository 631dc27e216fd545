#include "app/qt/qt_ui.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

#include "batch/file_system.h"

namespace pagiro {

namespace {
// The button id of OK, the one button the message box shows.
constexpr int okButton = 1;
// The popup appears just off the mouse, so the click that opened it picks nothing.
const QPoint popupOffset(3, 3);
}  // namespace

QtUi::QtUi(const Text& siteOrigin, std::optional<Text> programDirectory)
    : window_(codec_, codec_.toQString(siteOrigin)), programDirectory_(std::move(programDirectory)) {
    QObject::connect(&window_.fetchListButton, &QPushButton::clicked, [this] { report(UiEvent::fetchListClicked); });
    QObject::connect(&window_.sectionList, &ListView::rightClicked,
                     [this] { report(UiEvent::sectionListRightClick); });
    QObject::connect(&window_.taskList, &ListView::rightClicked, [this] { report(UiEvent::taskListRightClick); });
    QObject::connect(&window_.taskList, &ListView::doubleClickedAnywhere,
                     [this] { report(UiEvent::taskDoubleClick); });
    QObject::connect(&window_.progressTimer, &QTimer::timeout, [this] { report(UiEvent::progressTimerTick); });
    QObject::connect(&window_.completionTimer, &QTimer::timeout, [this] { report(UiEvent::completionTimerTick); });
}

void QtUi::beginClosing() {
    closing_ = true;
    window_.progressTimer.stop();
    window_.completionTimer.stop();
    handOver_.close();
}

void QtUi::report(UiEvent event) {
    if (sink_ && !closing_) sink_(event);
}

ListModel& QtUi::model(ListId list) {
    return list == ListId::sectionList ? window_.sectionModel : window_.taskModel;
}

ListView& QtUi::view(ListId list) { return list == ListId::sectionList ? window_.sectionList : window_.taskList; }

QTimer& QtUi::timer(TimerId timer) {
    return timer == TimerId::progressTimer ? window_.progressTimer : window_.completionTimer;
}

Text QtUi::editText() { return codec_.fromQString(window_.urlEdit.text()); }

void QtUi::setStatusText(int part, const Text& text) {
    if (part != 0) return;
    window_.statusText.setText(codec_.toQString(text));
    // Handlers sleep on the GUI thread between steps; the status shows meanwhile.
    if (window_.statusText.isVisible()) window_.statusText.repaint();
}

int QtUi::insertRow(ListId list, const Text& text) { return model(list).appendRow(text); }

void QtUi::deleteRow(ListId list, int row) {
    // The selection goes with its row instead of moving on to a neighbour, so
    // a second "删除" deletes nothing.
    if (row != -1 && selectedRow(list) == row) {
        view(list).clearSelection();
        view(list).selectionModel()->clearCurrentIndex();
    }
    model(list).removeRowAt(row);
}

void QtUi::deleteAllRows(ListId list) { model(list).removeAll(); }

int QtUi::rowCount(ListId list) { return model(list).rows(); }

Text QtUi::cellText(ListId list, int row, int column) { return model(list).cell(row, column); }

void QtUi::setCellText(ListId list, int row, int column, const Text& text) {
    model(list).setCell(row, column, text);
}

void QtUi::setStateImage(ListId list, int row, int image) { model(list).setStateImage(row, image); }

void QtUi::setRowData(ListId list, int row, int data) { model(list).setItemData(row, data); }

int QtUi::selectedRow(ListId list) {
    const QModelIndexList rows = view(list).selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void QtUi::setTimerPeriod(TimerId id, int milliseconds) {
    const int period = std::max(milliseconds, 0);
    int& current = timerPeriods_[static_cast<int>(id)];
    if (period == current) return;
    current = period;
    QTimer& target = timer(id);
    target.stop();
    if (period > 0) target.start(period);
}

void QtUi::setCurrentPage(int page) { window_.tabs.setCurrentIndex(page); }

void QtUi::popupMenuAtCursor(MenuId menu) {
    QMenu& shown = menu == MenuId::sectionMenu ? window_.sectionMenu : window_.taskMenu;
    const QAction* chosen = shown.exec(QCursor::pos() + popupOffset);
    if (!chosen) return;
    // The item's handler is an event of its own, not part of the right-click's.
    const UiEvent event = menuItemEvent(*chosen);
    QMetaObject::invokeMethod(&window_, [this, event] { report(event); }, Qt::QueuedConnection);
}

int QtUi::messageBox(const Text& text, int flags, const Text& title) {
    QMessageBox box((flags & messageBoxInformation) ? QMessageBox::Information : QMessageBox::NoIcon,
                    codec_.toQString(title), codec_.toQString(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return okButton;
}

void QtUi::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtUi::sleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
}

Text QtUi::programDirectory() {
    if (programDirectory_) return *programDirectory_;
    QString directory = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    while (directory.endsWith(QDir::separator())) directory.chop(1);
    return codec_.fromQString(directory);
}

void QtUi::openWithAssociatedProgram(const Text& path) {
    const std::u8string name = fileSystemName(path).u8string();
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromUtf8(reinterpret_cast<const char*>(name.data()),
                                              static_cast<qsizetype>(name.size()))));
}

void QtUi::handOver(const std::function<void()>& handler) { handOver_.run(handler); }

}  // namespace pagiro
