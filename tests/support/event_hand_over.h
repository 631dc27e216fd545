#pragma once
// The program's hand-over of engine events, without a window: the engine's
// thread queues an event and waits until the "GUI" thread has handled it.
// Used where a test or benchmark plays the GUI thread itself.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace pagiro::test {

template <class Event>
class EventHandOver {
public:
    // On the engine's thread: returns once the event has been handled, or at
    // once after close().
    void deliver(const Event& event) {
        std::unique_lock lock(mutex_);
        pending_.push_back(event);
        const std::uint64_t mine = ++posted_;
        postedChanged_.notify_one();
        handledChanged_.wait(lock, [&] { return handled_ >= mine || closed_; });
    }
    // On the GUI thread: the next event, waiting at most `wait` for one.
    std::optional<Event> take(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (!postedChanged_.wait_for(lock, wait, [&] { return !pending_.empty(); })) return std::nullopt;
        const Event event = pending_.front();
        pending_.pop_front();
        return event;
    }
    // On the GUI thread, after handling the event take() gave.
    void handled() {
        {
            const std::lock_guard lock(mutex_);
            ++handled_;
        }
        handledChanged_.notify_one();
    }
    // At shut-down the GUI stops answering: whatever still comes is let go at once.
    void close() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        handledChanged_.notify_all();
    }

private:
    std::mutex mutex_;
    // Two conditions, so a post wakes only the GUI and an answer only the engine.
    std::condition_variable postedChanged_;
    std::condition_variable handledChanged_;
    std::deque<Event> pending_;
    std::uint64_t posted_ = 0;
    std::uint64_t handled_ = 0;
    bool closed_ = false;
};

}  // namespace pagiro::test
