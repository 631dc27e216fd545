#include "downloads/engine/download_book.h"

#include <unistd.h>

#include <utility>

namespace pagiro {

std::filesystem::path DownloadBook::normalTarget(const std::filesystem::path& target) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(target, error);
    return (error ? target : absolute).lexically_normal();
}

std::shared_ptr<DownloadState> DownloadBook::add(DownloadRequest request) {
    std::filesystem::path target = normalTarget(request.target);
    const std::lock_guard lock(mutex_);
    const bool owns = ownedTargets_.count(target.native()) == 0;
    auto state = std::make_shared<DownloadState>(DownloadId{++lastId_}, std::move(request.url), std::move(target),
                                                 std::move(request.resume), owns);
    if (owns) ownedTargets_.insert(state->target.native());
    live_.emplace(state->id.value, state);
    return state;
}

// The download is over: out of the live ones, its target free again.
void DownloadBook::leaveLocked(DownloadState& state) {
    state.over = true;
    if (state.ownsTarget) ownedTargets_.erase(state.target.native());
    live_.erase(state.id.value);  // the caller holds the state: it outlives this
}

std::optional<ResumeState> DownloadBook::pause(DownloadId id) {
    const std::lock_guard lock(mutex_);
    const auto found = live_.find(id.value);
    if (found == live_.end()) return std::nullopt;
    const std::shared_ptr<DownloadState> state = found->second;
    state->silenced = true;
    leaveLocked(*state);
    if (state->ownsTarget) leftTmp_.emplace(id.value, state->target);
    return ResumeState{state->bytesDone.load(), state->validator};
}

bool DownloadBook::remove(DownloadId id) {
    const std::lock_guard lock(mutex_);
    std::optional<std::filesystem::path> tmp;
    bool wasLive = false;
    if (const auto found = live_.find(id.value); found != live_.end()) {
        const std::shared_ptr<DownloadState> state = found->second;
        state->silenced = true;
        leaveLocked(*state);
        if (state->ownsTarget) tmp = state->tmpPath();
        wasLive = true;
    } else if (const auto left = leftTmp_.find(id.value); left != leftTmp_.end()) {
        // Not when a later download has taken the target over since.
        if (ownedTargets_.count(left->second.native()) == 0) {
            tmp = left->second;
            *tmp += ".tmp";
        }
        leftTmp_.erase(left);
    }
    // Under the lock: a download started for the same target after this
    // returns finds the file gone, never half-deleted. The transfer thread may
    // still write through its open descriptor until it lets go; that reaches
    // only the unlinked file.
    if (tmp) ::unlink(tmp->c_str());
    return wasLive;
}

std::vector<DownloadProgress> DownloadBook::poll() {
    std::vector<DownloadProgress> progress;
    const std::lock_guard lock(mutex_);
    progress.reserve(live_.size());
    for (const auto& [id, state] : live_) {
        progress.push_back({state->id, state->bytesDone.load(std::memory_order_relaxed),
                            state->total.load(std::memory_order_relaxed),
                            state->sinceLastPoll.exchange(0, std::memory_order_relaxed)});
    }
    return progress;
}

void DownloadBook::reportLocked(const std::shared_ptr<DownloadState>& state, EngineEvent event) {
    if (closed_ || state->over) return;
    // The delivery thread waits only for an empty queue.
    if (events_.empty()) wakeDue_ = true;
    events_.push_back({state, std::move(event)});
}

void DownloadBook::report(const std::shared_ptr<DownloadState>& state, EngineEvent event) {
    const std::lock_guard lock(mutex_);
    reportLocked(state, std::move(event));
}

void DownloadBook::endLocked(const std::shared_ptr<DownloadState>& state, EngineEvent last, bool tmpStays) {
    if (state->over) return;
    reportLocked(state, std::move(last));
    leaveLocked(*state);
    if (tmpStays && state->ownsTarget) leftTmp_.emplace(state->id.value, state->target);
}

void DownloadBook::end(const std::shared_ptr<DownloadState>& state, EngineEvent last, bool tmpStays) {
    const std::lock_guard lock(mutex_);
    endLocked(state, std::move(last), tmpStays);
}

void DownloadBook::wakeDelivery() {
    {
        const std::lock_guard lock(mutex_);
        if (!std::exchange(wakeDue_, false)) return;
    }
    eventQueued_.notify_one();
}

std::optional<EngineEvent> DownloadBook::nextEvent() {
    std::unique_lock lock(mutex_);
    for (;;) {
        eventQueued_.wait(lock, [this] { return closed_ || !events_.empty(); });
        if (closed_) return std::nullopt;
        Queued next = std::move(events_.front());
        events_.pop_front();
        if (!next.state->silenced) return std::move(next.event);
    }
}

void DownloadBook::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        events_.clear();
    }
    eventQueued_.notify_all();
}

}  // namespace pagiro
