#include "app/console/live_progress.h"

#include <cmath>
#include <utility>


namespace pagiro {
namespace {

using namespace std::chrono_literals;

// The speed is the growth of the bytes over this much time: a tile's bytes
// are counted once a second while it runs and at once when it ends, so a
// shorter window would jump.
constexpr std::chrono::milliseconds speedWindow = 2s;

constexpr std::string_view clearToEnd = "\x1b[K";

}  // namespace

LiveProgress::LiveProgress(Ui& ui, std::ostream& terminal, std::function<std::size_t()> columns,
                           const TaskList& tasks, const RunLedger& ledger, const DownloadRecord& record,
                           std::size_t filesAsked, std::size_t pagesAsked)
    : terminal_(terminal), columns_(std::move(columns)), tasks_(tasks), ledger_(ledger), record_(record) {
    counted_.filesAsked = filesAsked;
    pagesAsked_ = pagesAsked;
    timer_ = ui.startTimer(redrawPeriod, true, [this] { redraw(); });
}

LiveProgress::~LiveProgress() { clear(); }

void LiveProgress::nameDownloadingPage(ProgressNumbers& numbers) const {
    for (std::size_t row = 0; row < tasks_.size(); ++row) {
        const Task& task = tasks_.at(row);
        if (task.state != TaskState::running) continue;
        numbers.section = task.section;
        numbers.page = task.page;
        return;
    }
}

ProgressNumbers LiveProgress::numbers(Clock::time_point now) {
    ProgressNumbers numbers = counted_;
    nameDownloadingPage(numbers);
    const RunLedger::Progress done = ledger_.progress();
    numbers.filesDone = done.filesDone;
    numbers.filesFailed = done.filesFailed;
    numbers.textsDone = done.texts.done;
    numbers.textsAsked = done.texts.asked;
    const std::size_t pagesDone = done.pagesDone;
    numbers.bytes = record_.bytesReceived(tasks_);

    samples_.push_back(Sample{now, numbers.bytes});
    while (samples_.size() > 2 && now - samples_[1].when >= speedWindow) samples_.pop_front();
    const std::chrono::duration<double> span = now - samples_.front().when;
    if (span >= speedWindow / 4) {
        numbers.bytesPerSecond =
            static_cast<std::int64_t>(static_cast<double>(numbers.bytes - samples_.front().bytes) / span.count());
    }

    // Pages take the time: the site's pace and the downloads both go by them.
    if (pagesDone > 0 && pagesDone < pagesAsked_) {
        const std::chrono::duration<double> elapsed = now - started_;
        const double perPage = elapsed.count() / static_cast<double>(pagesDone);
        numbers.secondsLeft =
            static_cast<std::int64_t>(std::ceil(perPage * static_cast<double>(pagesAsked_ - pagesDone)));
    }
    return numbers;
}

void LiveProgress::redraw() {
    std::string text = progressLine(numbers(Clock::now()), columns_());
    if (shown_ && text == drawn_) return;
    // One write: the terminal never shows half a line.
    terminal_ << ("\r" + text + std::string(clearToEnd)) << std::flush;
    drawn_ = std::move(text);
    shown_ = true;
}

void LiveProgress::clear() {
    if (!shown_) return;
    terminal_ << ("\r" + std::string(clearToEnd)) << std::flush;
    shown_ = false;
}

}  // namespace pagiro
