#include "app/console/live_progress.h"

#include <cmath>
#include <utility>

#include "base/page_grid.h"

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
                           const TaskList& tasks, std::size_t pagesAsked)
    : terminal_(terminal), columns_(std::move(columns)), tasks_(tasks) {
    counted_.pagesAsked = pagesAsked;
    timer_ = ui.startTimer(redrawPeriod, true, [this] { redraw(); });
}

LiveProgress::~LiveProgress() { clear(); }

void LiveProgress::note(const AppEvent& event) {
    std::visit(Overloaded{
                   [&](const BatchBegan& e) {
                       counted_.section = e.section.name;
                       counted_.page = 0;
                   },
                   [&](const PageRequested& e) {
                       counted_.section = e.section;
                       counted_.page = e.page;
                   },
                   [&](const BatchEnded&) {
                       counted_.section.clear();
                       counted_.page = 0;
                   },
                   [&](const PageQueued& e) {
                       for (const TaskId id : e.tiles) {
                           const Task* task = tasks_.find(id);
                           if (task && task->state == TaskState::finished && foundOnDisk_.insert(id).second) {
                               bytesFoundOnDisk_ += task->bytesDone;
                           }
                       }
                   },
                   [&](const PageNotQueued&) {
                       ++counted_.pagesDone;
                       filesFailedOutsideTasks_ += static_cast<std::size_t>(tilesPerPage) + 1;  // and its image
                   },
                   [&](const PageSettled& e) {
                       ++counted_.pagesDone;
                       // As the summary counts: an image not written is missing, whatever the reason.
                       ++(e.report.image.empty() ? filesFailedOutsideTasks_ : imagesAndPdfsSaved_);
                   },
                   [&](const SectionPdfWritten&) { ++imagesAndPdfsSaved_; },
                   [&](const SectionPdfFailed&) { ++filesFailedOutsideTasks_; },
                   [](const auto&) {},
               },
               event);
}

std::int64_t LiveProgress::bytesReceived() const {
    std::int64_t bytes = 0;
    for (std::size_t row = 0; row < tasks_.size(); ++row) bytes += tasks_.at(row).bytesDone;
    return bytes - bytesFoundOnDisk_;
}

ProgressNumbers LiveProgress::numbers(Clock::time_point now) {
    ProgressNumbers numbers = counted_;
    numbers.filesSaved = tasks_.count(TaskState::finished) + imagesAndPdfsSaved_;
    numbers.filesFailed = tasks_.count(TaskState::failed) + filesFailedOutsideTasks_;
    numbers.bytes = bytesReceived();

    samples_.push_back(Sample{now, numbers.bytes});
    while (samples_.size() > 2 && now - samples_[1].when >= speedWindow) samples_.pop_front();
    const std::chrono::duration<double> span = now - samples_.front().when;
    if (span >= speedWindow / 4) {
        numbers.bytesPerSecond =
            static_cast<std::int64_t>(static_cast<double>(numbers.bytes - samples_.front().bytes) / span.count());
    }

    // Pages take the time: the site's pace and the downloads both go by them.
    if (numbers.pagesDone > 0 && numbers.pagesDone < numbers.pagesAsked) {
        const std::chrono::duration<double> elapsed = now - started_;
        const double perPage = elapsed.count() / static_cast<double>(numbers.pagesDone);
        numbers.secondsLeft = static_cast<std::int64_t>(
            std::ceil(perPage * static_cast<double>(numbers.pagesAsked - numbers.pagesDone)));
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
