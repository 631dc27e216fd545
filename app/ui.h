#pragma once
// What the program needs from a view: the status bar, a notice, the page in
// front, the section list's refresh, timers and the hand-over from other
// threads. The task list is a view of the TaskList (it listens to it
// directly). Three views implement it: QtUi (the window), ConsoleUi
// (pagiro-get) and FakeUi (tests, with time the test advances).
//
// Everything but post() is called on the view's own thread; nothing here
// waits or sleeps.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pagiro {

// A running timer; destroying it stops it.
class Timer {
public:
    virtual ~Timer() = default;
};

// A page of a section, when all its tiles have been settled (finished or failed).
struct PageReport {
    std::string section;             // the section's name
    int page = 0;
    std::size_t tiles = 0;           // in the page
    std::size_t failedTiles = 0;
    std::filesystem::path image;     // the page image; empty when not assembled
    std::string problem;             // why not, when not
};

class Ui {
public:
    virtual ~Ui() = default;

    virtual void setStatusText(std::string_view text) = 0;
    // A notice the user dismisses; it does not block the caller.
    virtual void showNotice(std::string_view text, std::string_view title) = 0;
    // Brings the task list to the front ("下载"): once as each batch begins.
    virtual void showDownloads() = 0;
    // The section list changed as a whole (App::sections()).
    virtual void sectionsChanged() = 0;
    // Whether "获取列表" can be used now.
    virtual void setListingEnabled(bool enabled) = 0;
    virtual void pageSettled(const PageReport& report) { (void)report; }
    // A section whose every page is assembled has its PDF.
    virtual void sectionSaved(std::string_view section, const std::filesystem::path& pdf) { (void)section; (void)pdf; }

    // Calls tick on this thread every period (or once, when not repeating),
    // first one period from now, until the Timer is destroyed. A Timer may be
    // destroyed (or replaced) from inside its own tick: the tick runs to its
    // end with what it captured.
    virtual std::unique_ptr<Timer> startTimer(std::chrono::milliseconds period, bool repeating,
                                              std::function<void()> tick) = 0;
    // From any thread: runs work on this thread soon, in the order posted.
    // Once the view is closing, work is dropped without running.
    virtual void post(std::function<void()> work) = 0;

    virtual void openFile(const std::filesystem::path& path) = 0;
    virtual void openFolder(const std::filesystem::path& path) = 0;
};

}  // namespace pagiro
