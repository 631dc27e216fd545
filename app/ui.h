#pragma once
// What the program needs from a view: to be told what happened (typed
// events), timers, the hand-over from other threads, and opening a file or a
// folder. The task list is a view of the TaskList (it listens to it
// directly), the section list a view of App::sections(). Three views
// implement it: QtUi (the window), ConsoleUi (pagiro-get) and FakeUi (tests,
// with time the test advances).
//
// Everything but post() is called on the view's own thread; nothing here
// waits or sleeps.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/app_events.h"

namespace pagiro {

// A running timer; destroying it stops it.
class Timer {
public:
    virtual ~Timer() = default;
};

class Ui {
public:
    virtual ~Ui() = default;

    virtual void notify(const AppEvent& event) = 0;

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
