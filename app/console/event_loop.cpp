#include "app/console/event_loop.h"

#include <cstddef>
#include <iterator>
#include <tuple>
#include <utility>

namespace pagiro {

struct EventLoop::TimerState {
    std::function<void()> tick;
    Clock::duration period;
    bool repeating;
    bool alive = true;
};

class EventLoop::LoopTimer final : public Timer {
public:
    explicit LoopTimer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    // Its place in the heap goes when it comes up; what the tick captured goes
    // now (a tick running at this moment runs on its own copy).
    ~LoopTimer() override {
        state_->alive = false;
        state_->tick = nullptr;
    }

private:
    std::shared_ptr<TimerState> state_;
};

bool EventLoop::Later::operator()(const Due& a, const Due& b) const {
    return std::tie(a.when, a.sequence) > std::tie(b.when, b.sequence);
}

EventLoop::~EventLoop() { close(); }

void EventLoop::post(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        if (closed_) return;
        queue_.push_back(std::move(work));
    }
    posted_.notify_one();
}

std::unique_ptr<Timer> EventLoop::startTimer(std::chrono::milliseconds period, bool repeating,
                                             std::function<void()> tick) {
    auto state = std::make_shared<TimerState>(TimerState{std::move(tick), period, repeating});
    timers_.push(Due{Clock::now() + period, ++sequence_, state});
    return std::make_unique<LoopTimer>(std::move(state));
}

void EventLoop::close() {
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }
    // What the dropped work captured is released outside the lock.
}

void EventLoop::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (!runPosted(done) || !runDueTimers(done)) return;
        if (done()) return;
        wait();
    }
}

bool EventLoop::runPosted(const std::function<bool()>& done) {
    std::deque<std::function<void()>> batch;
    {
        const std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        {
            const std::lock_guard lock(mutex_);
            if (closed_) return true;
        }
        batch[i]();
        if (done()) {
            // What has not run goes back to the front, in order, for the next runUntil.
            const std::lock_guard lock(mutex_);
            if (!closed_) {
                queue_.insert(queue_.begin(),
                              std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                              std::make_move_iterator(batch.end()));
            }
            return false;
        }
    }
    return true;
}

bool EventLoop::runDueTimers(const std::function<bool()>& done) {
    const Clock::time_point now = Clock::now();
    dropStoppedTimers();
    while (!timers_.empty() && timers_.top().when <= now) {
        Due due = timers_.top();
        timers_.pop();
        if (due.timer->repeating) {
            // A loop that fell behind does not catch up in a burst.
            const Clock::time_point next = due.when + due.timer->period;
            timers_.push(Due{next > now ? next : now + due.timer->period, ++sequence_, due.timer});
        } else {
            due.timer->alive = false;
        }
        // The tick may stop or replace its own Timer: it runs on a copy.
        const std::function<void()> tick = due.timer->tick;
        if (tick) tick();
        if (done()) return false;
        dropStoppedTimers();
    }
    return true;
}

void EventLoop::dropStoppedTimers() {
    while (!timers_.empty() && !timers_.top().timer->alive) timers_.pop();
}

void EventLoop::wait() {
    dropStoppedTimers();
    std::unique_lock lock(mutex_);
    const auto arrived = [this] { return !queue_.empty(); };
    if (timers_.empty()) {
        posted_.wait(lock, arrived);
    } else {
        posted_.wait_until(lock, timers_.top().when, arrived);
    }
}

}  // namespace pagiro
