#pragma once
// The Ui of the window: MainWindow shows the program's models, and what the
// user asks for goes to App. Lives on the GUI thread; only post() is called
// from other threads.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app/qt/main_window.h"
#include "app/status_line.h"
#include "app/ui.h"
#include "web/origin.h"

namespace pagiro {

class App;

class QtUi final : public Ui {
public:
    // Builds MainWindow, hidden; siteOrigin ("http://host:port") starts
    // urlEdit's address.
    explicit QtUi(const std::string& siteOrigin);
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    // Shows the program's lists and passes the window's requests to it, until
    // beginClosing.
    void attach(App& app);
    // Lets go of App without closing: another App is attached next.
    void detach();
    void showCentred() { window_.showCentred(); }
    // Before App goes: requests stop reaching it, the lists let go of its
    // models, timers stop ticking, and posted work is dropped from now on.
    void beginClosing();
    bool closing() const { return closing_.load(); }
    MainWindow& window() { return window_; }

    // "获取列表" with a viewer address on another site than App's goes to
    // otherSite, not to App: nothing is fetched from there until the program
    // has asked. Without it, App refuses such an address.
    void onOtherSite(std::function<void(const Origin& site, const std::string& address)> otherSite);
    // Every event App tells goes on to listener too, once the window has
    // shown it.
    void onEvent(std::function<void(const AppEvent&)> listener) { eventListener_ = std::move(listener); }
    // Lists the edition at the address, as "获取列表" does on App's own site.
    void list(const std::string& address);
    // The address of the list shown, once its listing has ended well.
    const std::optional<std::string>& listedAddress() const { return listed_; }

    // Neither waits for the user. ask: onYes runs when the user picks yes.
    void showNotice(std::string_view text, std::string_view title);
    void ask(std::string_view text, std::string_view title, const QString& yes, const QString& no,
             std::function<void()> onYes);

    void notify(const AppEvent& event) override;
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds period, bool repeating,
                                      std::function<void()> tick) override;
    void post(std::function<void()> work) override;
    void openFile(const std::filesystem::path& path) override;
    void openFolder(const std::filesystem::path& path) override;

private:
    void runTaskCommand(TaskCommand command, std::optional<TaskId> task);
    void requestList(const std::string& address);
    void showSections();
    void showStatus(const std::string& text);
    // A note beside the status: shown once the status has moved on when the
    // event that brought it made the status say the same.
    void keepInSight(const QString& note);
    void notePage(const PageReport& report);
    void showJobProgress();
    void openPdf(std::optional<TaskId> task);
    void open(const std::filesystem::path& path);
    // Closing with tasks not yet finished asks first.
    bool mayClose();

    MainWindow window_;
    StatusLine statusLine_;
    JobTally jobTally_;
    std::unique_ptr<Timer> jobTimer_;  // the bytes of the job's bar, while attached
    bool statusSpoke_ = false;         // during the event being told
    std::optional<QString> pendingNote_;
    bool closeConfirmed_ = false;
    std::string site_;  // the site's origin, for the words of a refused address
    App* app_ = nullptr;
    std::function<void(const Origin&, const std::string&)> otherSite_;
    std::function<void(const AppEvent&)> eventListener_;
    std::string listing_;                // the address of the listing that runs
    std::optional<std::string> listed_;  // and of the one whose list is shown
    std::atomic<bool> closing_{false};
    // Receives posted work on the GUI thread; what is still queued dies with it.
    QObject receiver_;
};

}  // namespace pagiro
