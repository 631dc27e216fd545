#include "pages/page_assembler.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "pages/caught_failure.h"

namespace pagiro {
namespace {

// A job gives up soon once its stop token is asked to stop.
using Job = std::function<std::optional<Failure>(std::stop_token)>;

struct QueuedJob {
    Job work;
    PageAssembler::Done done;
};

void run(QueuedJob& job, const std::stop_token& stop) {
    std::optional<Failure> result = failureOrThrown([&] { return job.work(stop); });
    if (!job.done) return;
    try {
        job.done(std::move(result));
    } catch (...) {
        // The caller's callback is not ours to judge; the next job still runs.
    }
}

}  // namespace

struct PageAssembler::Worker {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::deque<QueuedJob> waiting;
    // Last, so it is joined before the queue it reads goes away.
    std::jthread thread{[this](std::stop_token stop) { loop(stop); }};

    ~Worker() {
        {
            // The dropped jobs (and whatever their callbacks hold) go now, not
            // after the running job, and not under the lock.
            std::deque<QueuedJob> dropped;
            const std::lock_guard lock(mutex);
            dropped.swap(waiting);
        }
        thread.request_stop();
        thread.join();
    }

    void push(QueuedJob job) {
        {
            const std::lock_guard lock(mutex);
            waiting.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void loop(std::stop_token stop) {
        while (true) {
            QueuedJob job;
            {
                std::unique_lock lock(mutex);
                if (!wake.wait(lock, stop, [this] { return !waiting.empty(); })) return;
                job = std::move(waiting.front());
                waiting.pop_front();
            }
            run(job, stop);
        }
    }
};

PageAssembler::PageAssembler() : worker_(std::make_unique<Worker>()) {}

PageAssembler::~PageAssembler() = default;

void PageAssembler::assemble(TileGrid grid, std::filesystem::path out, PageDone done) {
    // The job and its callback run one after the other on the worker.
    auto badTile = std::make_shared<std::optional<std::size_t>>();
    worker_->push({[grid = std::move(grid), out = std::move(out), badTile](std::stop_token stop) {
                       PageOutcome outcome = stitchPage(grid, out, std::move(stop));
                       *badTile = outcome.badTile;
                       return outcome.failure;
                   },
                   [done = std::move(done), badTile](std::optional<Failure> failure) {
                       if (!done) return;
                       const std::optional<std::size_t> tile = failure ? *badTile : std::nullopt;
                       done(PageOutcome{std::move(failure), tile});
                   }});
}

void PageAssembler::writeDocument(PdfDocument document, std::filesystem::path out, Done done) {
    worker_->push({[document = std::move(document), out = std::move(out)](std::stop_token stop) {
                       return writePdf(document, out, std::move(stop));
                   },
                   std::move(done)});
}

}  // namespace pagiro
