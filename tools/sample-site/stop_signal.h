#pragma once
// Lets every answer that waits on purpose (latency, dripping, endless bodies)
// give up at once when the site stops, so stopping never waits for them.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pagiro::site {

class StopSignal {
public:
    void raise() {
        {
            const std::lock_guard lock(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    bool raised() const {
        const std::lock_guard lock(mutex_);
        return raised_;
    }
    // Waits the whole time unless raised meanwhile; true when not raised.
    bool sleepFor(std::chrono::milliseconds time) const {
        std::unique_lock lock(mutex_);
        return !changed_.wait_for(lock, time, [this] { return raised_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool raised_ = false;
};

}  // namespace pagiro::site
