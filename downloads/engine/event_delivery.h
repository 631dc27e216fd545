#pragma once
// The queue of engine events and the thread that delivers them. Its mutex also
// guards the fields of EngineRun that decide which events a run may still
// produce, so that "stopped", "destroyed" and "ended by itself" cannot cross.
// No lock is held while a callback runs.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "downloads/engine/engine_run.h"
#include "downloads/engine/resume_data.h"

namespace pagiro {

using RunPtr = std::shared_ptr<EngineRun>;

class EventDelivery {
public:
    EventDelivery();
    ~EventDelivery();
    // Joins the thread once the callback under way has returned; undelivered
    // events are dropped and later ones are never delivered.
    void shutdown();
    EventDelivery(const EventDelivery&) = delete;
    EventDelivery& operator=(const EventDelivery&) = delete;

    // From the libcurl thread. An event of a run that has ended is dropped.
    void emit(const RunPtr& run, int eventType, std::int64_t value);
    // Queues connectionFailed (when failed) and transferEnded, unless the run
    // has ended already.
    void end(const RunPtr& run, bool failed, std::int64_t value);
    // Records what a response said about the file. restarted: the bytes done
    // were dropped and the file begins again at 0.
    void noteResponse(EngineRun& run, std::int64_t total, const Text& validator, bool restarted);

    // From the program. False when the run has ended already; otherwise the
    // run ends now, out gets where it stood, and transferEnded is queued.
    bool stop(const RunPtr& run, ResumeState& out);
    // The run ends now and none of its queued events is delivered.
    void silence(EngineRun& run);

private:
    struct Event {
        RunPtr run;
        int type = 0;
        std::int64_t value = 0;
    };

    void deliverLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Event> queue_;
    bool quitting_ = false;
    std::thread thread_;   // last: starts once the rest exists
};

}  // namespace pagiro
