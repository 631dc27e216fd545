#include "pages/page_assembler.h"

#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "base/job_worker.h"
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
    JobWorker jobs;

    void push(QueuedJob job) {
        jobs.push([job = std::move(job)](std::stop_token stop) mutable { run(job, stop); });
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

void PageAssembler::writeDocument(PdfDocument document, std::filesystem::path out, Done done, bool replace) {
    worker_->push({[document = std::move(document), out = std::move(out), replace](std::stop_token stop) {
                       return writePdf(document, out, std::move(stop), replace);
                   },
                   std::move(done)});
}

}  // namespace pagiro
