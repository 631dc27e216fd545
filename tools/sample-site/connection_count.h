#pragma once
// The connections the site holds, each served by one of its worker threads
// from accept to close, and the accept loop's rounds. Once a client has gone,
// waiting until none is held means every request it had sent has been read
// and counted: a test that resets the counts then sees only what comes after.
//
// Counting what the workers serve is not enough: a connection the client has
// made may still wait in the listen queue, or be between accept and the
// worker queue, and then nothing is "open" yet. The accept loop tells both
// apart: it calls idle() only after a wait of its idle interval in which no
// connection was pending. An idle() whose wait began after the wait for none
// began (the second round of the loop after it, or later) vouches that every
// connection made before then has been taken and counted by opened().

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace pagiro::site {

class ConnectionCount {
public:
    // From the accept loop: a connection taken, open until closed().
    void opened() {
        const std::lock_guard lock(mutex_);
        ++open_;
        ++rounds_;
    }
    // From a worker: the connection is closed, its requests all counted.
    void closed() {
        {
            const std::lock_guard lock(mutex_);
            --open_;
        }
        changed_.notify_all();
    }
    // From the accept loop: its idle interval passed with no connection pending.
    void idle() {
        {
            const std::lock_guard lock(mutex_);
            lastIdle_ = ++rounds_;
        }
        changed_.notify_all();
    }
    // false when some connection is still held, or the accept loop has not
    // been idle since, after timeout.
    bool waitUntilNone(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        const std::uint64_t from = rounds_;
        return changed_.wait_for(lock, timeout, [&] { return open_ == 0 && lastIdle_ >= from + 2; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t open_ = 0;
    std::uint64_t rounds_ = 0;    // of the accept loop: a connection taken, or an idle interval
    std::uint64_t lastIdle_ = 0;  // the round of the latest idle interval
};

// The library's thread pool, each connection it serves counted, and the
// accept loop's idle intervals with them.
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
    void on_idle() override { count_.idle(); }

private:
    httplib::ThreadPool pool_;
    ConnectionCount& count_;
};

}  // namespace pagiro::site
