#pragma once
// The command's own event loop, on the thread that runs it: work posted from
// any thread runs in the order posted, timers run when due (real time,
// std::chrono::steady_clock). Between the two it waits on a condition
// variable until the next timer is due or work arrives: no busy loop and no
// sleep.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <vector>

#include "app/ui.h"

namespace pagiro {

class EventLoop {
public:
    EventLoop() = default;
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // From any thread. Dropped without running once closed.
    void post(std::function<void()> work);
    // On the loop's thread; as Ui::startTimer. The Timer may outlive the loop.
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds period, bool repeating, std::function<void()> tick);
    // Runs posted work and due timers until done() holds, which is asked
    // before the first and after every one of them. Something must post or
    // a timer must fire for done() to change.
    void runUntil(const std::function<bool()>& done);
    // From now on posted work is dropped, and what is queued goes unrun.
    void close();

private:
    using Clock = std::chrono::steady_clock;
    struct TimerState;
    class LoopTimer;
    struct Due {
        Clock::time_point when;
        std::uint64_t sequence;  // equal due times run in the order started
        std::shared_ptr<TimerState> timer;
    };
    struct Later {
        bool operator()(const Due& a, const Due& b) const;
    };

    // Runs what was queued when called (not what it posts meanwhile); false
    // when done() held on the way.
    bool runPosted(const std::function<bool()>& done);
    bool runDueTimers(const std::function<bool()>& done);
    // Until work is posted or the next timer is due.
    void wait();
    void dropStoppedTimers();

    // The heap is the loop thread's alone.
    std::priority_queue<Due, std::vector<Due>, Later> timers_;
    std::uint64_t sequence_ = 0;

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
};

}  // namespace pagiro
