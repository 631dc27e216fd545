#include "app/archive_worker.h"

#include <memory>

namespace pagiro {

ArchiveWorker::ArchiveWorker(Ui& ui) : handOver_(ui), thread_([this] { work(); }) {}

ArchiveWorker::~ArchiveWorker() {
    handOver_.close();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void ArchiveWorker::queue(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ArchiveWorker::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void ArchiveWorker::read(std::filesystem::path saveFolder, std::function<void(SavedArchive)> done) {
    queue([this, folder = std::move(saveFolder), done = std::move(done)] {
        auto archive = std::make_shared<SavedArchive>(readSavedArchive(folder));
        handOver_.post([done, archive] { done(std::move(*archive)); });
    });
}

void ArchiveWorker::search(std::filesystem::path saveFolder, std::string words, std::size_t limit,
                           std::function<void(ArchiveSearch)> done) {
    queue([this, folder = std::move(saveFolder), words = std::move(words), limit, done = std::move(done)] {
        auto result = std::make_shared<ArchiveSearch>();
        std::unique_ptr<ArchiveIndex> index;
        result->failure = ArchiveIndex::open(folder, index, result->opening);
        if (!result->failure) result->failure = index->search(words, limit, result->hits);
        handOver_.post([done, result] { done(std::move(*result)); });
    });
}

}  // namespace pagiro
