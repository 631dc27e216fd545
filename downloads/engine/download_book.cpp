/*
 * Keeps the engine's downloads, the claimed ".tmp" paths and the event queue, all under one mutex.
 * Each state carries a run counter, which starting a run, pausing and removing bump. A Run or
 * queued event whose number no longer matches is stale: liveness checks refuse it and delivery
 * skips it. Transfer-thread calls queue events and end runs. wakeDelivery notifies only after the
 * queue went from empty to non-empty. nextEvent blocks on the condition variable until close
 * empties the queue and stops it.
 */
#include "downloads/engine/download_book.h"

#include <system_error>
#include <utility>

#include "base/os.h"

namespace pagiro {
namespace {

// Makes the ".tmp" key absolute and normalised, so "a/../b.tmp" and "b.tmp" name one entry. If
// absolute fails, the path given is only normalised.
std::filesystem::path normalPath(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

}  // namespace

// A run takes the ".tmp" unless another download has it.
Run DownloadBook::beginRunLocked(const std::shared_ptr<DownloadState>& state) {
    state->phase = DownloadPhase::running;
    // Bumping run makes every earlier Run of this download fail liveLocked, so an old transfer can
    // no longer queue events.
    ++state->run;
    // A state that already holds its claim keeps it across runs. When another download holds the
    // path, insert's second is false and ownsTmp stays false.
    if (!state->ownsTmp) state->ownsTmp = ownedTmps_.insert(state->tmp).second;
    return Run{state, state->run, state->ownsTmp};
}

void DownloadBook::releaseTmpLocked(DownloadState& state) {
    if (state.ownsTmp) ownedTmps_.erase(state.tmp);
    state.ownsTmp = false;
}

Run DownloadBook::add(DownloadRequest request) {
    const std::filesystem::path tmp = normalPath(request.tmp);
    const std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so 0 never names a download.
    auto state = std::make_shared<DownloadState>(DownloadId{++lastId_}, std::move(request), tmp);
    downloads_.emplace(state->id.value, state);
    return beginRunLocked(state);
}

std::optional<std::int64_t> DownloadBook::pause(DownloadId id) {
    const std::lock_guard lock(mutex_);
    const auto found = downloads_.find(id.value);
    if (found == downloads_.end() || found->second->phase != DownloadPhase::running) return std::nullopt;
    DownloadState& state = *found->second;
    state.phase = DownloadPhase::paused;
    // Bumping run also makes events already queued for this run stale, so nextEvent drops them
    // instead of delivering them after the pause.
    ++state.run;
    return state.bytesDone.load();
}

std::optional<Run> DownloadBook::resume(DownloadId id) {
    const std::lock_guard lock(mutex_);
    const auto found = downloads_.find(id.value);
    if (found == downloads_.end()) return std::nullopt;
    const DownloadPhase phase = found->second->phase;
    // A running download, or one no longer in the table, gives nothing.
    if (phase != DownloadPhase::paused && phase != DownloadPhase::failed) return std::nullopt;
    return beginRunLocked(found->second);
}

bool DownloadBook::remove(DownloadId id) {
    const std::lock_guard lock(mutex_);
    const auto found = downloads_.find(id.value);
    if (found == downloads_.end()) return false;
    const std::shared_ptr<DownloadState> state = found->second;
    // Read before the phase changes, so the caller learns whether a transfer still has to be let
    // go.
    const bool wasRunning = state->phase == DownloadPhase::running;
    state->phase = DownloadPhase::over;
    ++state->run;
    // Under the lock: a download started for the same ".tmp" after this
    // returns finds the file gone, never half-deleted. The transfer thread may
    // still write through its open descriptor until it lets go; that reaches
    // only the unlinked file.
    if (state->ownsTmp) {
        removeFile(state->tmp);
        if (!state->validatorFile.empty()) removeFile(state->validatorFile);
    }
    releaseTmpLocked(*state);
    // The local shared_ptr keeps the state alive past erase, and any Run still holding it sees
    // phase over.
    downloads_.erase(found);
    return wasRunning;
}

std::vector<DownloadProgress> DownloadBook::poll() {
    std::vector<DownloadProgress> progress;
    const std::lock_guard lock(mutex_);
    progress.reserve(downloads_.size());
    for (const auto& [id, state] : downloads_) {
        if (state->phase != DownloadPhase::running) continue;
        // The since-poll counter is reset by exchange. After 300 bytes are read, one poll reports
        // 300 and an immediate second poll reports 0.
        progress.push_back({state->id, state->bytesDone.load(std::memory_order_relaxed),
                            state->total.load(std::memory_order_relaxed),
                            state->sinceLastPoll.exchange(0, std::memory_order_relaxed)});
    }
    return progress;
}

void DownloadBook::reportLocked(const Run& run, EngineEvent event) {
    if (closed_ || !liveLocked(run)) return;
    // The delivery thread waits only for an empty queue.
    if (events_.empty()) wakeDue_ = true;
    events_.push_back({run.state, run.number, std::move(event)});
}

void DownloadBook::report(const Run& run, EngineEvent event) {
    const std::lock_guard lock(mutex_);
    reportLocked(run, std::move(event));
}

void DownloadBook::endLocked(const Run& run, EngineEvent last) {
    // A run that was already paused, removed or restarted has its end ignored, its last event
    // included.
    if (!liveLocked(run)) return;
    const bool finished = last.kind == EngineEventKind::finished;
    reportLocked(run, std::move(last));
    DownloadState& state = *run.state;
    // A failed run keeps its state and its ".tmp" claim for resume; a finished one releases the
    // claim so another download may use that path.
    if (finished) {
        state.phase = DownloadPhase::over;
        releaseTmpLocked(state);
        downloads_.erase(state.id.value);  // the run holds the state: it outlives this
    } else {
        state.phase = DownloadPhase::failed;
    }
}

void DownloadBook::end(const Run& run, EngineEvent last) {
    const std::lock_guard lock(mutex_);
    endLocked(run, std::move(last));
}

void DownloadBook::wakeDelivery() {
    {
        const std::lock_guard lock(mutex_);
        // The flag is cleared under the lock, so only the first call after the queue stops being
        // empty notifies. The notify itself happens outside the lock.
        if (!std::exchange(wakeDue_, false)) return;
    }
    eventQueued_.notify_one();
}

std::optional<EngineEvent> DownloadBook::nextEvent() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate covers spurious wakeups, and closed_ is checked first, so close wins over
        // anything still queued.
        eventQueued_.wait(lock, [this] { return closed_ || !events_.empty(); });
        if (closed_) return std::nullopt;
        Queued next = std::move(events_.front());
        events_.pop_front();
        // Paused, resumed or removed since: the event belongs to a run that is gone.
        if (next.state->run == next.run) return std::move(next.event);
    }
}

void DownloadBook::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        // reportLocked refuses once closed_ is set, so nothing queued now or later reaches
        // nextEvent; notify_all then wakes every waiter.
        events_.clear();
    }
    eventQueued_.notify_all();
}

}  // namespace pagiro
