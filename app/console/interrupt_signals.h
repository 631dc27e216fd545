#pragma once
// SIGINT and SIGTERM as a request to stop, seen by the event loop. The
// handler only writes the signal's number to a pipe (async-signal-safe); a
// thread of this object reads it, records it and wakes the loop. While one
// exists the two signals no longer end the process; its destructor puts back
// what was there before. One at a time in a process.

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace pagiro {

class InterruptSignals {
public:
    // wake: called on this object's thread when a signal came.
    explicit InterruptSignals(std::function<void()> wake);
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // The first signal that came (SIGINT or SIGTERM); 0 while none.
    int received() const { return received_.load(); }

private:
    void watch();

    std::function<void()> wake_;
    std::atomic<int> received_{0};
    int readEnd_ = -1;
    int writeEnd_ = -1;
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    std::thread watcher_;
};

}  // namespace pagiro
