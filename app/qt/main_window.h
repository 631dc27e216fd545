#pragma once
// MainWindow and its controls, named by role. It holds no logic: it shows the
// models and says, through its signals, what the user asked for; QtUi passes
// that on to App.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/qt/archive_browser.h"
#include "app/qt/disk_keeping_box.h"
#include "app/qt/elided_label.h"
#include "app/qt/first_cell_delegate.h"
#include "app/qt/list_view.h"
#include "app/qt/progress_delegate.h"
#include "app/qt/section_model.h"
#include "app/qt/state_images.h"
#include "app/qt/task_model.h"
#include "app/qt/time_box.h"
#include "downloads/task_list.h"

namespace pagiro {

// The client area it opens with; with a thin frame and a title bar the outer
// size is 613 × 350.
inline constexpr QSize mainWindowClientSize(607, 327);

enum TabIndex { fetchPage = 0, downloadPage = 1, archivePage = 2, aboutPage = 3 };

// The task menu's items and the double-click, for the selected task.
enum class TaskCommand { start, pause, remove, startAll, pauseAll, openFolder, openPdf, removeFinished, activate };

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    // siteOrigin: "http://host:port", the start of urlEdit's address.
    explicit MainWindow(const QString& siteOrigin);

    // At its opening size, centred on the screen, page "获取" in front.
    void showCentred();

    std::optional<std::size_t> selectedSection() const;
    std::optional<TaskId> selectedTask() const;

    // The site beside the status; the save folder beside the tabs, shortened
    // to fit, whole in its tooltip.
    void showSite(const QString& origin);
    void showSaveFolder(const QString& folder);
    void showEditionPdf(bool on);
    void showRecogniseText(bool on);
    // "每天自动下载" and its time, as remembered.
    void showDaily(bool on, const QTime& time);
    // "下次：明天 06:30；上次：今天 06:31 完成，40 页" beside the tick box.
    void showDailyStatus(const QString& text);
    // "保存位置": a folder dialog that does not wait, starting at the folder
    // shown; a folder picked comes as saveFolderChosen.
    void chooseSaveFolder();

    // The status bar's texts: cut to fit, whole in their tooltips; a long one
    // never widens the window.
    void showStatus(const QString& text);
    void showNote(const QString& text);
    // The bar for the whole job: done of asked, and the text it shows.
    void showJobProgress(int done, int asked, const QString& text);

    // Asked when the user closes the window: false keeps it open (its owner
    // may ask the user, and close it again). None: it closes.
    std::function<bool()> mayClose;

    // Members are destroyed in reverse order: every control goes before the
    // widget that holds it, and the models outlive their views.
    const TaskStateImages taskStateImages;
    SectionModel sectionModel;
    TaskModel taskModel;
    FirstCellDelegate sectionDelegate;
    ProgressDelegate progressDelegate;

    QTabWidget tabs;              // 选择夹1
    // At the tabs' right, on every page. The tabs lay it out again whenever a
    // page goes, so it outlives the pages.
    QWidget saveFolderBox;
    QLabel saveFolderLabel;
    QToolButton saveFolderButton;  // "保存位置"
    QWidget fetchTab;             // "获取"
    QWidget downloadTab;          // "下载"
    ArchiveBrowser archiveTab;       // "归档"
    QWidget aboutTab;             // "关于"
    QLineEdit urlEdit;            // 编辑框1
    QPushButton fetchListButton;  // 按钮1
    // The row under the address: what a download makes besides the page
    // images, and the paper saving itself every day. Each widget after the
    // one holding it, which would otherwise delete it as its child.
    QWidget dailyBox;
    QWidget outputsBox;
    QCheckBox editionPdfBox;       // "整期 PDF": the whole paper's PDF of a whole edition
    QCheckBox textBox;             // "识别文字": each page's text recognised
    QCheckBox dailyCheck;          // "每天自动下载"
    TimeBox dailyTime;
    QTimer dailyTimeSettling;  // a changed time is chosen once it stands still
    QPushButton installTimerButton;  // "安装定时任务"
    ElidedLabel dailyStatus;         // when it runs next, how the last run ended
    // On "归档", under the calendar and the search, as what keeps the archive
    // (and a paper that saves itself) from filling the disk.
    DiskKeepingBox diskKeepingBox;   // "只保留 PDF", "保留 N 天"
    ListView sectionList;         // 超级列表框1
    ListView taskList;            // 超级列表框2
    QLabel titleLabel;            // 标签1
    QLabel creditLabel;           // 标签2
    QLabel aboutDetails;          // version, licence, libraries, language data
    QStatusBar statusBar;         // 状态条1
    ElidedLabel statusText;       // its one part
    QProgressBar jobProgress;     // the whole job, beside it; hidden until there is one
    ElidedLabel pageNote;         // the last page that did not come whole
    QLabel siteLabel;             // the site, at the status bar's right

    QMenu sectionMenu;  // "右键"
    QMenu taskMenu;     // "右键2"
    // Whether "全部开始" has work besides the list's rows (failed steps of
    // pages and PDFs, batches held): asked as the menu opens.
    std::function<bool()> startAllActsBesideTasks = [] { return false; };
    // Its items by what they act on: the selected row, or the whole list.
    std::vector<QAction*> rowItems_;
    std::vector<QAction*> listItems_;
    QAction* startAllItem_ = nullptr;
    bool followingWork_ = true;    // the task list scrolls to the rows downloading
    bool scrollingToWork_ = false;  // while it does

    // Last, so they go first: a layout leaves its widgets alone when it goes.
    QVBoxLayout windowLayout;
    QGridLayout fetchLayout;
    QVBoxLayout downloadLayout;
    QVBoxLayout aboutLayout;
    QHBoxLayout saveFolderLayout;
    QHBoxLayout outputsLayout;
    QHBoxLayout dailyLayout;

signals:
    // "获取列表" with urlEdit's text.
    void listRequested(const QString& address);
    // "批量下载此页" on the selected section.
    void sectionDownloadChosen(std::size_t index);
    // "批量下载全部版面".
    void allSectionsDownloadChosen();
    void taskCommandChosen(pagiro::TaskCommand command, std::optional<pagiro::TaskId> task);
    // A folder picked in the dialog of "保存位置".
    void saveFolderChosen(const QString& folder);
    // "整期 PDF" ticked or not.
    void editionPdfChosen(bool on);
    // "识别文字" ticked or not.
    void recogniseTextChosen(bool on);
    // "每天自动下载" ticked or not, or its time changed.
    void dailyChosen(bool on, const QTime& time);
    // "安装定时任务".
    void installTimerChosen();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void layOutWindow();
    void layOutFetchTab(const QString& siteOrigin);
    void layOutDownloadTab();
    void layOutAboutTab();
    void layOutSaveFolder();
    void buildMenus();
    void popUp(QMenu& menu);
    void enableTaskItems();
};

}  // namespace pagiro
