#pragma once
// The record of the engine's downloads that the program's calls, the transfer
// thread and the delivery thread share, under one mutex: the downloads that
// have not ended, the targets they own, the ".tmp" files ended ones left, and
// the queue of events. One mutex makes "paused", "removed" and "ended by
// itself" exclusive: whichever comes first decides, and nothing of a download
// is queued or delivered after it is over. No lock is held while a listener
// runs, and none across network waits.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "downloads/engine/download_state.h"

namespace pagiro {

class DownloadBook {
public:
    // ---- the program's calls

    // A new download; it owns its target unless another download that has
    // not ended owns it.
    std::shared_ptr<DownloadState> add(DownloadRequest request);
    // Ends the download and gives where it stands; nothing when it is not
    // live (ended, or never started).
    std::optional<ResumeState> pause(DownloadId id);
    // Ends the download, if live, and deletes the ".tmp" it owns (or owned,
    // once ended). Whether it was live.
    bool remove(DownloadId id);
    std::vector<DownloadProgress> poll();

    // ---- the transfer thread

    // Runs step with the mutex held unless the download is over; whether it ran.
    template <class Step>
    bool whileLive(DownloadState& state, Step&& step) {
        const std::lock_guard lock(mutex_);
        if (state.over) return false;
        step();
        return true;
    }
    // Queues an event of a download that is not over (sizeKnown, retrying).
    void report(const std::shared_ptr<DownloadState>& state, EngineEvent event);
    // Inside whileLive: the same, and the download's last event.
    void reportLocked(const std::shared_ptr<DownloadState>& state, EngineEvent event);
    // tmpStays: the download leaves a ".tmp" of its own behind.
    void endLocked(const std::shared_ptr<DownloadState>& state, EngineEvent last, bool tmpStays);
    // Locks, and ends the download unless it is over.
    void end(const std::shared_ptr<DownloadState>& state, EngineEvent last, bool tmpStays);
    // Wakes the delivery thread for the events queued since the last call:
    // once per pass of the transfer thread, never while the lock is held.
    void wakeDelivery();

    // ---- the delivery thread

    // The next event to deliver, waiting for one; nothing once closed.
    std::optional<EngineEvent> nextEvent();
    // No event is queued or handed out afterwards.
    void close();

private:
    struct Queued {
        std::shared_ptr<DownloadState> state;
        EngineEvent event;
    };

    static std::filesystem::path normalTarget(const std::filesystem::path& target);
    void leaveLocked(DownloadState& state);

    std::mutex mutex_;
    std::condition_variable eventQueued_;
    std::uint64_t lastId_ = 0;
    bool closed_ = false;
    bool wakeDue_ = false;  // events were queued while the delivery thread may be waiting
    std::unordered_map<std::uint64_t, std::shared_ptr<DownloadState>> live_;
    // Views of the owners' own target names.
    std::unordered_set<std::string_view> ownedTargets_;
    // The targets of ended downloads whose own ".tmp" stayed (paused,
    // failed), for remove().
    std::unordered_map<std::uint64_t, std::filesystem::path> leftTmp_;
    std::deque<Queued> events_;
};

}  // namespace pagiro
