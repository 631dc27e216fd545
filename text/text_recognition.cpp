/*
 * Runs pages through the owned Recogniser on one JobWorker thread: recognise queues a job that
 * calls Worker::run with the page and its callback, and run passes the failure or the text to that
 * callback on the same thread.
 */
#include "text/text_recognition.h"

#include <stop_token>
#include <utility>

#include "base/job_worker.h"
#include "base/os.h"

namespace pagiro {

struct TextRecognition::Worker {
    std::unique_ptr<Recogniser> recogniser;
    // Last, so it is joined before the recogniser goes.
    JobWorker jobs;

    void run(const std::filesystem::path& image, const Done& done, const std::stop_token& stop) {
        PageText text;
        std::optional<Failure> failure;
        try {
            // A throwing recogniser becomes a textNotRead failure carrying the exception's
            // message, so the callback still hears about the page.
            failure = recogniser->recognise(image, text, stop);
        } catch (const std::exception& error) {
            failure = Failure{Cause::textNotRead, error.what()};
        }
        if (!done) return;
        try {
            done(std::move(failure), std::move(text));
        } catch (...) {
            // The caller's callback is not ours to judge; the next page still runs.
        }
    }
};

TextRecognition::TextRecognition(std::unique_ptr<Recogniser> recogniser)
    : worker_(std::make_unique<Worker>(std::move(recogniser))) {
    // Queued before any page can be, so the thread is named before it recognises anything.
    worker_->jobs.push([](std::stop_token) { nameThisThread("pagiro-text"); });
}

TextRecognition::~TextRecognition() = default;

void TextRecognition::recognise(std::filesystem::path image, Done done) {
    // The job holds the raw Worker pointer; jobs is joined before the recogniser is destroyed, so
    // no job outlives it.
    worker_->jobs.push([worker = worker_.get(), image = std::move(image), done = std::move(done)](
                           std::stop_token stop) { worker->run(image, done, stop); });
}

}  // namespace pagiro
