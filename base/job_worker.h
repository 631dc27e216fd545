#pragma once
// One thread of its own running jobs one at a time, in the order given, so
// whoever hands them over never waits. Destroying it drops the jobs still
// waiting (and whatever they hold) at once, asks the running one to stop
// through its stop token, and joins.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace pagiro {

class JobWorker {
public:
    using Job = std::function<void(std::stop_token)>;

    JobWorker();
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    void push(Job job);

private:
    void loop(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> waiting_;
    // Last, so it is joined before the queue it reads goes away.
    std::jthread thread_;
};

}  // namespace pagiro
