#pragma once
// The window's status texts, made from what the program tells: each event
// has its own words, and a finished listing blinks its final text three
// times. The window and the tests show the same texts through it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "app/app_events.h"
#include "app/ui.h"
#include "downloads/task_list.h"

namespace pagiro {

class StatusLine {
public:
    // show: puts a text in the status bar; timers come from ui.
    StatusLine(Ui& ui, std::function<void(const std::string&)> show,
               std::chrono::milliseconds blinkPause = std::chrono::milliseconds(300));

    void onEvent(const AppEvent& event);

private:
    void blink(int remaining);

    Ui& ui_;
    const std::function<void(const std::string&)> show_;
    const std::chrono::milliseconds blinkPause_;
    std::unique_ptr<Timer> blinkTimer_;
};

// The whole job's numbers beside the status: pages settled of the pages
// asked, from the events, and files and bytes from the TaskList. A job is
// what is asked until everything has settled; the next thing asked begins
// another.
struct JobNumbers {
    std::size_t pagesDone = 0;
    std::size_t pagesAsked = 0;
    std::size_t filesDone = 0;
    std::size_t filesFailed = 0;
    std::size_t files = 0;
    std::int64_t bytes = 0;
    std::size_t textsDone = 0;  // read or failed
    std::size_t textsAsked = 0;

    bool operator==(const JobNumbers&) const = default;
};

// "页面 3/12  文字 2/12  文件 130/504  1.2MB", with "失败 2" when some
// failed, and the texts when they are asked for.
std::string jobProgressText(const JobNumbers& numbers);

class JobTally {
public:
    void note(const AppEvent& event);
    // Files and bytes: every task in the list.
    JobNumbers numbers(const TaskList& tasks) const;
    // Nothing was asked yet.
    bool empty() const { return asked_.empty(); }

private:
    using Page = std::pair<std::string, int>;  // the section's name and the page, as the user knows it

    void begin();

    std::set<Page> asked_;
    std::set<Page> done_;
    std::set<Page> untold_;  // of the batch queuing now, not yet queued or refused
    std::set<Page> textsAsked_;
    std::set<Page> textsDone_;
    bool ended_ = false;
};

}  // namespace pagiro
