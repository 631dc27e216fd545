#pragma once
// pagiro-get's progress line on a terminal: counts what the events tell,
// reads the numbers of the TaskList and the bytes the run's record counts as
// received, and redraws the line in place ("\r", the text, clear to the end
// of the row) on a timer of the view's, at most ten times a second and only
// when its text changed. Another line must not be written across it: clear()
// takes it off the row first, and the next tick draws it again below.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/console/download_summary.h"
#include "app/run_ledger.h"
#include "app/console/progress_line.h"
#include "app/ui.h"
#include "downloads/task_list.h"

namespace pagiro {

class LiveProgress {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds redrawPeriod{100};

    // filesAsked, pagesAsked: of every section asked for; columns: the
    // terminal's width now, asked at every redraw (the window may have been
    // resized).
    LiveProgress(Ui& ui, std::ostream& terminal, std::function<std::size_t()> columns, const TaskList& tasks,
                 const RunLedger& ledger, const DownloadRecord& record, std::size_t filesAsked,
                 std::size_t pagesAsked);
    // Takes the line off the row.
    ~LiveProgress();
    LiveProgress(const LiveProgress&) = delete;
    LiveProgress& operator=(const LiveProgress&) = delete;

    void clear();

private:
    struct Sample {
        Clock::time_point when;
        std::int64_t bytes;
    };

    void redraw();
    // The line's numbers as they stand at now; each call is a sample of the
    // bytes for the speed.
    ProgressNumbers numbers(Clock::time_point now);
    // The first tile in the list that is being received: its page is the one
    // shown, not the page being queued.
    void nameDownloadingPage(ProgressNumbers& numbers) const;

    std::ostream& terminal_;
    const std::function<std::size_t()> columns_;
    const TaskList& tasks_;
    const RunLedger& ledger_;
    const DownloadRecord& record_;
    const Clock::time_point started_ = Clock::now();

    ProgressNumbers counted_;  // what was asked; the rest is read from the ledger when drawn
    std::size_t pagesAsked_ = 0;
    std::deque<Sample> samples_;  // the last few seconds, for the speed

    std::string drawn_;
    bool shown_ = false;
    std::unique_ptr<Timer> timer_;
};

}  // namespace pagiro
