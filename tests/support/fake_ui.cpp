#include "support/fake_ui.h"

#include <algorithm>
#include <utility>

namespace pagiro::test {

// One handOver waiting for the GUI thread. The handler lives in the caller's
// frame, which stays put until done is set.
struct FakeUi::Posted {
    const std::function<void()>* handler = nullptr;
    bool done = false;
    std::condition_variable finished;
};

FakeUi::FakeUi() {
    lists_[index(ListId::sectionList)].columns = 8;
    lists_[index(ListId::taskList)].columns = 6;
}

FakeUi::~FakeUi() { close(); }

void FakeUi::setStatusText(int part, const Text& text) {
    record({FakeOp::setStatusText, 0, part, text, {}});
    if (part < 0) return;
    if (statusParts_.size() <= static_cast<std::size_t>(part)) statusParts_.resize(part + 1);
    statusParts_[part] = text;
    statusHistory_.push_back(text);
}

Text FakeUi::statusText(int part) const {
    if (part < 0 || static_cast<std::size_t>(part) >= statusParts_.size()) return {};
    return statusParts_[part];
}

int FakeUi::insertRow(ListId id, const Text& text) {
    List& target = list(id);
    FakeRow row;
    row.cells.resize(target.columns);
    row.cells[0] = text;
    target.rows.push_back(std::move(row));
    const int index = static_cast<int>(target.rows.size()) - 1;
    record({FakeOp::insertRow, static_cast<int>(id), index, text, {}});
    return index;
}

void FakeUi::deleteRow(ListId id, int row) {
    record({FakeOp::deleteRow, static_cast<int>(id), row, {}, {}});
    if (!hasRow(id, row)) return;
    List& target = list(id);
    target.rows.erase(target.rows.begin() + row);
    if (target.selected == row) {
        target.selected = -1;
    } else if (target.selected > row) {
        --target.selected;
    }
}

void FakeUi::deleteAllRows(ListId id) {
    record({FakeOp::deleteAllRows, static_cast<int>(id), 0, {}, {}});
    list(id).rows.clear();
    list(id).selected = -1;
}

int FakeUi::rowCount(ListId id) { return static_cast<int>(list(id).rows.size()); }

Text FakeUi::cellText(ListId id, int row, int column) { return cell(id, row, column); }

Text FakeUi::cell(ListId id, int row, int column) const {
    if (!hasRow(id, row) || column < 0) return {};
    const FakeRow& target = lists_[index(id)].rows[row];
    if (static_cast<std::size_t>(column) >= target.cells.size()) return {};
    return target.cells[column];
}

void FakeUi::setCellText(ListId id, int row, int column, const Text& text) {
    if (!hasRow(id, row) || column < 0 || column >= list(id).columns) return;
    list(id).rows[row].cells[column] = text;
}

void FakeUi::setStateImage(ListId id, int row, int image) {
    if (hasRow(id, row)) list(id).rows[row].stateImage = image;
}

void FakeUi::setRowData(ListId id, int row, int data) {
    if (hasRow(id, row)) list(id).rows[row].data = data;
}

int FakeUi::selectedRow(ListId id) { return list(id).selected; }

void FakeUi::select(ListId id, int row) { list(id).selected = hasRow(id, row) ? row : -1; }

void FakeUi::setTimerPeriod(TimerId timer, int milliseconds) {
    record({FakeOp::setTimerPeriod, static_cast<int>(timer), milliseconds, {}, {}});
    timerHistory_.emplace_back(timer, milliseconds);
    const int period = milliseconds < 0 ? 0 : milliseconds;
    Timer& target = timers_[index(timer)];
    if (target.period == period) return;
    target.period = period;
    if (period > 0) ++target.starts;
}

void FakeUi::setCurrentPage(int page) {
    record({FakeOp::setCurrentPage, 0, page, {}, {}});
    currentPage_ = page;
}

void FakeUi::popupMenuAtCursor(MenuId menu) {
    record({FakeOp::popupMenuAtCursor, static_cast<int>(menu), 0, {}, {}});
}

int FakeUi::messageBox(const Text& text, int flags, const Text& title) {
    record({FakeOp::messageBox, 0, flags, text, title});
    return messageBoxAnswer_;
}

void FakeUi::processEvents() {
    record({FakeOp::processEvents, 0, 0, {}, {}});
    std::deque<std::function<void()>> waiting;
    waiting.swap(events_);
    for (const auto& event : waiting) event();
    runPosted();
    // A hook whose handler pumps events again must not run itself forever.
    if (onProcessEvents_ && !inHook_) {
        inHook_ = true;
        onProcessEvents_();
        inHook_ = false;
    }
}

void FakeUi::sleepMs(int milliseconds) { record({FakeOp::sleepMs, 0, milliseconds, {}, {}}); }

void FakeUi::openWithAssociatedProgram(const Text& path) {
    record({FakeOp::openWithAssociatedProgram, 0, 0, path, {}});
}

void FakeUi::postEvent(std::function<void()> event) { events_.push_back(std::move(event)); }

std::vector<FakeCall> FakeUi::calls(FakeOp op) const {
    std::vector<FakeCall> found;
    for (const FakeCall& call : calls_) {
        if (call.op == op) found.push_back(call);
    }
    return found;
}

bool FakeUi::hasRow(ListId id, int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < lists_[index(id)].rows.size();
}

void FakeUi::handOver(const std::function<void()>& handler) {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    // The GUI thread handing over to itself would wait for itself.
    if (std::this_thread::get_id() == owner_) {
        lock.unlock();
        handler();
        return;
    }
    auto posted = std::make_shared<Posted>();
    posted->handler = &handler;
    queue_.push_back(posted);
    posted_.notify_all();
    posted->finished.wait(lock, [&] { return posted->done; });
}

int FakeUi::runPosted() {
    std::deque<std::shared_ptr<Posted>> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(queue_);
    }
    for (const auto& posted : taken) {
        (*posted->handler)();
        std::lock_guard lock(mutex_);
        posted->done = true;
        posted->finished.notify_all();
    }
    return static_cast<int>(taken.size());
}

int FakeUi::waitForPosted(std::chrono::steady_clock::time_point deadline) {
    {
        std::unique_lock lock(mutex_);
        posted_.wait_until(lock, deadline, [&] { return !queue_.empty() || closed_; });
    }
    return runPosted();
}

bool FakeUi::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Short waits, so a condition that changes without a handOver (a file
        // appearing, a count in the engine) is seen soon as well.
        const auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        waitForPosted(std::min(slice, deadline));
    }
    return true;
}

int FakeUi::postedCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

void FakeUi::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& posted : queue_) {
        posted->done = true;
        posted->finished.notify_all();
    }
    queue_.clear();
    posted_.notify_all();
}

}  // namespace pagiro::test
