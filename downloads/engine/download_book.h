#pragma once
// The record of the engine's downloads that the program's calls, the transfer
// thread and the delivery thread share, under one mutex: every download not
// finished or removed, the ".tmp" files they own, and the queue of events. One
// mutex makes "paused", "removed" and "ended by itself" exclusive: whichever
// comes first decides, and nothing of a run is queued or delivered after it is
// over. No lock is held while a listener runs, and none across network waits.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "downloads/engine/download_state.h"

namespace pagiro {

// A run of a download as the transfer thread is handed it.
struct Run {
    std::shared_ptr<DownloadState> state;
    std::uint32_t number = 0;
    bool ownsTmp = false;
};

class DownloadBook {
public:
    // ---- the program's calls

    // A new download, running.
    Run add(DownloadRequest request);
    // Stops a running download: the bytes in its ".tmp", or nothing when it
    // does not run.
    std::optional<std::int64_t> pause(DownloadId id);
    // A new run of a paused or failed download; nothing for any other.
    std::optional<Run> resume(DownloadId id);
    // Forgets the download and deletes the ".tmp" it owns. Whether it was
    // running (its transfer is to be let go).
    bool remove(DownloadId id);
    std::vector<DownloadProgress> poll();

    // ---- the transfer thread

    // Whether the run goes on: not paused, removed, ended or run again since.
    bool isLive(const Run& run) {
        const std::lock_guard lock(mutex_);
        return liveLocked(run);
    }
    // Runs step with the mutex held while the run is live; whether it ran.
    template <class Step>
    bool whileLive(const Run& run, Step&& step) {
        const std::lock_guard lock(mutex_);
        if (!liveLocked(run)) return false;
        step();
        return true;
    }
    // Runs step with the mutex held unless the download is finished or
    // removed (a paused one still keeps its file); whether it ran.
    template <class Step>
    bool whileKept(const Run& run, Step&& step) {
        const std::lock_guard lock(mutex_);
        if (run.state->phase == DownloadPhase::over) return false;
        step();
        return true;
    }
    // Queues an event of a live run (sizeKnown, retrying).
    void report(const Run& run, EngineEvent event);
    // Inside whileLive: the same.
    void reportLocked(const Run& run, EngineEvent event);
    // Inside whileLive: the run's last event. A finished download is
    // forgotten; a failed one stays, to be resumed or removed.
    void endLocked(const Run& run, EngineEvent last);
    // Locks, and ends the run unless it is over.
    void end(const Run& run, EngineEvent last);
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
        std::uint32_t run;
        EngineEvent event;
    };

    static bool liveLocked(const Run& run) {
        return run.state->run == run.number && run.state->phase == DownloadPhase::running;
    }
    Run beginRunLocked(const std::shared_ptr<DownloadState>& state);
    void releaseTmpLocked(DownloadState& state);

    std::mutex mutex_;
    std::condition_variable eventQueued_;
    std::uint64_t lastId_ = 0;
    bool closed_ = false;
    bool wakeDue_ = false;  // events were queued while the delivery thread may be waiting
    std::unordered_map<std::uint64_t, std::shared_ptr<DownloadState>> downloads_;
    // Views of the owners' own ".tmp" names.
    std::unordered_set<std::string_view> ownedTmps_;
    std::deque<Queued> events_;
};

}  // namespace pagiro
