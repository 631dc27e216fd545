#pragma once
// The Ui of the window: MainWindow shows the program's models, and what the
// user asks for goes to App. Lives on the GUI thread; only post() is called
// from other threads.

#include <atomic>
#include <memory>
#include <string>

#include <QObject>

#include "app/qt/main_window.h"
#include "app/status_line.h"
#include "app/ui.h"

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
    void showCentred() { window_.showCentred(); }
    // Before App goes: requests stop reaching it, the lists let go of its
    // models, timers stop ticking, and posted work is dropped from now on.
    void beginClosing();
    bool closing() const { return closing_.load(); }
    MainWindow& window() { return window_; }

    void notify(const AppEvent& event) override;
    // A notice the user dismisses; it does not block the caller.
    void showNotice(std::string_view text, std::string_view title);
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds period, bool repeating,
                                      std::function<void()> tick) override;
    void post(std::function<void()> work) override;
    void openFile(const std::filesystem::path& path) override;
    void openFolder(const std::filesystem::path& path) override;

private:
    void runTaskCommand(TaskCommand command, std::optional<TaskId> task);
    void showSections();
    void notePage(const PageReport& report);

    MainWindow window_;
    StatusLine statusLine_;
    App* app_ = nullptr;
    std::atomic<bool> closing_{false};
    // Receives posted work on the GUI thread; what is still queued dies with it.
    QObject receiver_;
};

}  // namespace pagiro
