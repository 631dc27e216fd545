#include "app/qt/qt_ui.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "app/app.h"
#include "app/messages.h"
#include "app/qt/qt_text.h"
#include "base/file_system.h"

namespace pagiro {

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(std::chrono::milliseconds period, bool repeating, std::function<void()> tick,
            const std::atomic<bool>& closing)
        : tick_(std::move(tick)), closing_(closing) {
        // A tick a full period after the start, not up to 5 % early or late.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(!repeating);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (closing_.load()) return;
            // The tick may destroy this timer; it runs from a copy.
            const std::function<void()> tick = tick_;
            tick();
        });
        timer_.start(period);
    }

private:
    std::function<void()> tick_;
    const std::atomic<bool>& closing_;
    QTimer timer_;  // last: stopped before the tick goes
};

// The job's bar moves with the bytes between the events.
constexpr std::chrono::seconds jobRefreshPeriod{1};

constexpr std::string_view noticeTitle = message::badAddressTitle;

}  // namespace

QtUi::QtUi(const std::string& siteOrigin)
    : window_(toQString(siteOrigin)),
      statusLine_(*this, [this](const std::string& text) { showStatus(text); }),
      site_(siteOrigin) {
    window_.mayClose = [this] { return mayClose(); };
}

QtUi::~QtUi() { beginClosing(); }

void QtUi::attach(App& app) {
    app_ = &app;
    site_ = app.settings().site.text();
    jobTally_ = JobTally{};
    window_.jobProgress.hide();
    jobTimer_ = startTimer(jobRefreshPeriod, true, [this] { showJobProgress(); });
    window_.sectionModel.setSections(app.sections());
    window_.taskModel.attach(app.tasks());
    QObject::connect(&window_, &MainWindow::listRequested, &receiver_, [this](const QString& address) {
        if (app_) requestList(toUtf8(address));
    });
    QObject::connect(&window_, &MainWindow::sectionDownloadChosen, &receiver_, [this](std::size_t index) {
        if (app_) app_->downloadSection(index);
    });
    QObject::connect(&window_, &MainWindow::allSectionsDownloadChosen, &receiver_, [this] {
        if (app_) app_->downloadAllSections();
    });
    window_.startAllActsBesideTasks = [this] { return app_ && app_->startAllActsBesideTasks(); };
    QObject::connect(&window_, &MainWindow::taskCommandChosen, &receiver_,
                     [this](TaskCommand command, std::optional<TaskId> task) { runTaskCommand(command, task); });
}

void QtUi::runTaskCommand(TaskCommand command, std::optional<TaskId> task) {
    if (!app_) return;
    switch (command) {
        case TaskCommand::start: app_->startTask(task); break;
        case TaskCommand::pause: app_->pauseTask(task); break;
        case TaskCommand::remove: app_->deleteTask(task); break;
        case TaskCommand::startAll: app_->startAllTasks(); break;
        case TaskCommand::pauseAll: app_->pauseAllTasks(); break;
        case TaskCommand::removeFinished: app_->removeFinishedTasks(); break;
        case TaskCommand::openFolder: app_->openTaskFolder(task); break;
        case TaskCommand::openPdf: openPdf(task); break;
        case TaskCommand::activate: app_->activateTask(task); break;
    }
}

void QtUi::onOtherSite(std::function<void(const Origin&, const std::string&)> otherSite) {
    otherSite_ = std::move(otherSite);
}

void QtUi::requestList(const std::string& address) {
    // Compared after parsing, as App does; an address that does not parse is
    // App's to refuse.
    const std::optional<Origin> origin = parseOrigin(address);
    if (otherSite_ && origin && *origin != app_->settings().site) {
        otherSite_(*origin, address);
        return;
    }
    list(address);
}

void QtUi::list(const std::string& address) {
    if (!app_) return;
    if (!app_->listing()) listing_ = address;
    app_->fetchList(address);
}

void QtUi::beginClosing() {
    closing_ = true;
    detach();
}

void QtUi::detach() {
    listed_.reset();
    if (!app_) return;
    app_ = nullptr;
    jobTimer_.reset();
    QObject::disconnect(&window_, nullptr, &receiver_, nullptr);
    window_.taskModel.detach();
}

void QtUi::notify(const AppEvent& event) {
    statusSpoke_ = false;
    statusLine_.onEvent(event);
    jobTally_.note(event);
    std::visit(Overloaded{
                   [&](const AddressRefused& e) { showNotice(message::addressRefused(e, site_), noticeTitle); },
                   [&](const ListingBegan&) {
                       window_.fetchListButton.setEnabled(false);
                       showSections();
                   },
                   [&](const ListingEnded& e) {
                       listed_ = e.failure ? std::nullopt : std::optional(listing_);
                       window_.fetchListButton.setEnabled(true);
                       showSections();
                   },
                   [&](const BatchBegan&) { window_.tabs.setCurrentIndex(downloadPage); },
                   [&](const PageSettled& e) { notePage(e.report); },
                   // The status bar moves on at once; what was moved where stays in sight.
                   [&](const FolderMovedAside& e) { keepInSight(toQString(message::movedAside(e))); },
                   [&](const OutputFailed& e) { keepInSight(toQString(message::outputFailed(e))); },
                   [&](const OutputNotMade& e) { keepInSight(toQString(message::outputNotMade(e))); },
                   // Told by the status line and the job line, or by the rows themselves.
                   IgnoreKinds<EditionFound, EditionRunBegan, BatchRefused, PageRequested, PageQueued, PageNotQueued,
                               BatchEnded, BatchesHeld, UnfinishedTakenUp, SessionNotRestored, TileDamaged, OutputWritten,
                               EditionRunEnded, AllSettled>{},
               },
               event);
    showJobProgress();
    if (eventListener_) eventListener_(event);
}

void QtUi::showStatus(const std::string& text) {
    window_.showStatus(toQString(text));
    statusSpoke_ = true;
    if (pendingNote_) window_.showNote(*std::exchange(pendingNote_, std::nullopt));
}

void QtUi::keepInSight(const QString& note) {
    if (statusSpoke_) {
        pendingNote_ = note;
    } else {
        window_.showNote(note);
    }
}

void QtUi::showJobProgress() {
    if (!app_) return;
    const JobNumbers numbers = jobTally_.numbers(app_->tasks());
    if (jobTally_.empty() && numbers.files == 0) return;
    // By pages, which is how the site paces a job; by files for tiles a
    // restart brought back before any page of theirs has settled.
    const bool byPages = numbers.pagesAsked > 0;
    const std::size_t done = byPages ? numbers.pagesDone : numbers.filesDone + numbers.filesFailed;
    const std::size_t asked = byPages ? numbers.pagesAsked : numbers.files;
    window_.showJobProgress(static_cast<int>(done), static_cast<int>(asked), toQString(jobProgressText(numbers)));
}

void QtUi::showNotice(std::string_view text, std::string_view title) {
    // The box deletes itself once dismissed, or goes with the window.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, toQString(title), toQString(text),
                                             QMessageBox::Ok, &window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box.release()->open();
}

void QtUi::ask(std::string_view text, std::string_view title, const QString& yes, const QString& no,
               std::function<void()> onYes) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, toQString(title), toQString(text),
                                             QMessageBox::NoButton, &window_);
    QPushButton* const yesButton = box->addButton(yes, QMessageBox::YesRole);
    box->setDefaultButton(box->addButton(no, QMessageBox::NoRole));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // receiver_ goes before the window and its boxes: no answer comes once
    // the QtUi is going.
    QObject::connect(box.get(), &QMessageBox::buttonClicked, &receiver_,
                     [yesButton, onYes = std::move(onYes)](QAbstractButton* clicked) {
                         if (clicked == yesButton) onYes();
                     });
    box.release()->open();
}

void QtUi::showSections() {
    if (app_) window_.sectionModel.setSections(app_->sections());
}

// The status bar's text moves on with the next message; the last page that did
// not come whole stays in sight beside it.
void QtUi::notePage(const PageReport& report) {
    // A page whose image could not be written is kept in sight as that output.
    if (report.failedTiles == 0) return;
    keepInSight(toQString(report.section + " 第 " + std::to_string(report.page.page) + " 页（" +
                          message::pageProblem(report) + "）"));
}

std::unique_ptr<Timer> QtUi::startTimer(std::chrono::milliseconds period, bool repeating,
                                        std::function<void()> tick) {
    return std::make_unique<QtTimer>(period, repeating, std::move(tick), closing_);
}

void QtUi::post(std::function<void()> work) {
    if (closing_.load()) return;
    QMetaObject::invokeMethod(
        &receiver_,
        [this, work = std::move(work)] {
            if (!closing_.load()) work();
        },
        Qt::QueuedConnection);
}

void QtUi::openFile(const std::filesystem::path& path) { open(path); }

void QtUi::openFolder(const std::filesystem::path& path) { open(path); }

void QtUi::open(const std::filesystem::path& path) {
    // No program for the kind of file, or none at all: the user is told
    // rather than left waiting for a window that never comes.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(pathToQString(path)))) {
        showNotice("无法打开：" + utf8FromPath(path), noticeTitle);
    }
}

void QtUi::openPdf(std::optional<TaskId> task) {
    if (!app_ || !task) return;
    if (const auto file = app_->pdfOrPageImage(*task)) {
        open(*file);
    } else {
        showNotice("这一页还没有下载完，PDF 和页面图片都还没有生成。", noticeTitle);
    }
}

bool QtUi::mayClose() {
    if (closeConfirmed_ || !app_) return true;
    // Whatever the plan has left: tiles, sections in line, pages, texts, PDFs.
    const std::string left = app_->workLeft();
    if (left.empty()) return true;
    ask("还有未完成的工作：" + left + "。退出吗？下次启动会继续", noticeTitle,
        QStringLiteral("退出"), QStringLiteral("不退出"), [this] {
            closeConfirmed_ = true;
            window_.close();
        });
    return false;
}

}  // namespace pagiro
