#pragma once
// The connections the site holds open, each served by one of its worker
// threads from accept to close. Once a client has gone, waiting until none
// is open means every request it had sent has been read and counted: a test
// that resets the counts then sees only what comes after.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace pagiro::site {

class ConnectionCount {
public:
    void opened() {
        const std::lock_guard lock(mutex_);
        ++open_;
    }
    void closed() {
        {
            const std::lock_guard lock(mutex_);
            --open_;
        }
        changed_.notify_all();
    }
    // false when some connection is still open after timeout.
    bool waitUntilNone(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return open_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t open_ = 0;
};

// The library's thread pool, each connection it serves counted.
class CountingPool : public httplib::TaskQueue {
public:
    CountingPool(std::size_t threads, ConnectionCount& count) : pool_(threads), count_(count) {}

    void enqueue(std::function<void()> serve) override {
        count_.opened();
        pool_.enqueue([serve = std::move(serve), &count = count_] {
            struct Closed {
                ConnectionCount& count;
                ~Closed() { count.closed(); }
            } closed{count};
            serve();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    ConnectionCount& count_;
};

}  // namespace pagiro::site
