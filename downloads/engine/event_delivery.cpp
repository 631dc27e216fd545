#include "downloads/engine/event_delivery.h"

namespace pagiro {

EventDelivery::EventDelivery() : thread_([this] { deliverLoop(); }) {}

EventDelivery::~EventDelivery() { shutdown(); }

void EventDelivery::shutdown() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void EventDelivery::emit(const RunPtr& run, int eventType, std::int64_t value) {
    bool wasEmpty = false;
    {
        const std::lock_guard lock(mutex_);
        if (run->ended) return;
        wasEmpty = queue_.empty();
        queue_.push_back({run, eventType, value});
    }
    // The delivery thread only ever waits for an empty queue.
    if (wasEmpty) wake_.notify_one();
}

void EventDelivery::end(const RunPtr& run, bool failed, std::int64_t value) {
    {
        const std::lock_guard lock(mutex_);
        if (run->ended) return;
        run->ended = true;
        if (failed) queue_.push_back({run, EngineEvent::connectionFailed, value});
        queue_.push_back({run, EngineEvent::transferEnded, value});
    }
    wake_.notify_one();
}

void EventDelivery::noteResponse(EngineRun& run, std::int64_t total, const Text& validator, bool restarted) {
    const std::lock_guard lock(mutex_);
    run.total = total;
    run.validator = validator;
    if (restarted) run.done.store(0);
}

bool EventDelivery::stop(const RunPtr& run, ResumeState& out) {
    {
        const std::lock_guard lock(mutex_);
        if (run->ended) return false;
        run->ended = true;
        out.url = run->param.url;
        out.localFile = run->param.localFile;
        out.done = run->done.load();
        out.total = run->total;
        out.validator = run->validator;
        queue_.push_back({run, EngineEvent::transferEnded, out.done});
    }
    wake_.notify_one();
    return true;
}

void EventDelivery::silence(EngineRun& run) {
    const std::lock_guard lock(mutex_);
    run.ended = true;
    run.silenced = true;
}

void EventDelivery::deliverLoop() {
    for (;;) {
        Event event;
        bool silenced = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quitting_ || !queue_.empty(); });
            if (quitting_) return;
            event = std::move(queue_.front());
            queue_.pop_front();
            silenced = event.run->silenced;
        }
        // Outside the lock: the callback may block or call back into the
        // engine, and the last owner of a run may be this event.
        if (silenced) continue;
        const EngineRun& run = *event.run;
        if (run.param.eventCallback) {
            run.param.eventCallback(event.type, 0, event.value, 0, run.id);
        }
        if (event.type == EngineEvent::transferEnded) event.run->released.store(true);
    }
}

}  // namespace pagiro
