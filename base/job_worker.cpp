/*
 * The constructor starts the thread on loop, push appends under the mutex and wakes it, and the
 * destructor empties the queue before asking for the stop and joining.
 */
#include "base/job_worker.h"

#include <utility>

namespace pagiro {

JobWorker::JobWorker() : thread_([this](std::stop_token stop) { loop(std::move(stop)); }) {}

JobWorker::~JobWorker() {
    {
        // The dropped jobs go now, not after the running job, and not under the lock.
        std::deque<Job> dropped;
        const std::lock_guard lock(mutex_);
        // The swap empties the queue under the lock; the jobs themselves are destroyed when
        // dropped goes out of scope, after the lock is released.
        dropped.swap(waiting_);
    }
    thread_.request_stop();
    thread_.join();
}

void JobWorker::push(Job job) {
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void JobWorker::loop(std::stop_token stop) {
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // This wait returns once a stop is requested, giving the predicate's value; the
            // destructor has emptied the queue by then, so it is false and the loop ends.
            if (!wake_.wait(lock, stop, [this] { return !waiting_.empty(); })) return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // The job runs outside the lock, so push never waits for it.
        job(stop);
    }
}

}  // namespace pagiro
