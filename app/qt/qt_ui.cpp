#include "app/qt/qt_ui.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "app/app.h"
#include "app/messages.h"
#include "app/qt/qt_text.h"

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

}  // namespace

QtUi::QtUi(const std::string& siteOrigin)
    : window_(toQString(siteOrigin)),
      statusLine_(*this, [this](const std::string& text) { window_.statusText.setText(toQString(text)); }) {}

QtUi::~QtUi() { beginClosing(); }

void QtUi::attach(App& app) {
    app_ = &app;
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
    QObject::disconnect(&window_, nullptr, &receiver_, nullptr);
    window_.taskModel.detach();
}

void QtUi::notify(const AppEvent& event) {
    statusLine_.onEvent(event);
    std::visit(Overloaded{
                   [&](const AddressRefused&) { showNotice(message::badAddress, message::badAddressTitle); },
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
                   [&](const FolderMovedAside& e) { window_.pageNote.setText(toQString(message::movedAside(e))); },
                   [](const auto&) {},
               },
               event);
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
    if (report.failedTiles == 0 && !report.image.empty()) return;
    const std::string problem = message::pageProblem(report);
    const std::string why = problem.empty() ? std::to_string(report.failedTiles) + "/" + std::to_string(report.tiles)
                                            : problem;
    window_.pageNote.setText(
        toQString(report.section + " 第 " + std::to_string(report.page.page) + " 页（" + why + "）"));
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

void QtUi::openFile(const std::filesystem::path& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(pathToQString(path)));
}

void QtUi::openFolder(const std::filesystem::path& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(pathToQString(path)));
}

}  // namespace pagiro
