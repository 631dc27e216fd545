#include "text/text_recognition.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "base/os.h"

namespace pagiro {
namespace {

struct Page {
    std::filesystem::path image;
    TextRecognition::Done done;
};

}  // namespace

struct TextRecognition::Worker {
    std::unique_ptr<Recogniser> recogniser;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::deque<Page> waiting;
    // Last, so it is joined before what it uses goes away.
    std::jthread thread;

    explicit Worker(std::unique_ptr<Recogniser> given)
        : recogniser(std::move(given)), thread([this](std::stop_token stop) { loop(stop); }) {}

    ~Worker() {
        {
            std::deque<Page> dropped;
            const std::lock_guard lock(mutex);
            dropped.swap(waiting);
        }
        thread.request_stop();
        thread.join();
    }

    void push(Page page) {
        {
            const std::lock_guard lock(mutex);
            waiting.push_back(std::move(page));
        }
        wake.notify_one();
    }

    void loop(std::stop_token stop) {
        nameThisThread("pagiro-text");
        while (true) {
            Page page;
            {
                std::unique_lock lock(mutex);
                if (!wake.wait(lock, stop, [this] { return !waiting.empty(); })) return;
                page = std::move(waiting.front());
                waiting.pop_front();
            }
            PageText text;
            std::optional<Failure> failure;
            try {
                failure = recogniser->recognise(page.image, text, stop);
            } catch (const std::exception& error) {
                failure = Failure{Cause::textNotRead, error.what()};
            }
            if (!page.done) continue;
            try {
                page.done(std::move(failure), std::move(text));
            } catch (...) {
                // The caller's callback is not ours to judge; the next page still runs.
            }
        }
    }
};

TextRecognition::TextRecognition(std::unique_ptr<Recogniser> recogniser)
    : worker_(std::make_unique<Worker>(std::move(recogniser))) {}

TextRecognition::~TextRecognition() = default;

void TextRecognition::recognise(std::filesystem::path image, Done done) {
    worker_->push({std::move(image), std::move(done)});
}

}  // namespace pagiro
