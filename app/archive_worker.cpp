/*
 * Does the archive database's work on a thread of its own. Reads, searches and updates after a
 * write are queued as jobs and run one at a time, in order. Results of reads and searches are
 * posted back to the view's thread through handOver_. One open index is kept between jobs for a
 * single save folder and dropped after a failure, so the next job opens it again. Only one search
 * is live at a time, because a new one stops the one before it.
 */
#include "app/archive_worker.h"

#include <memory>

namespace pagiro {

ArchiveWorker::ArchiveWorker(Ui& ui) : handOver_(ui), thread_([this] { work(); }) {}

ArchiveWorker::~ArchiveWorker() {
    // Closing the hand-over first means no result reaches the view after this point. Reads and
    // searches are dropped, but write jobs stay queued so the database still follows what a run
    // wrote, and the running search is asked to stop.
    handOver_.close();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        std::erase_if(jobs_, [](const Job& job) { return !job.write; });
        if (searchStop_) searchStop_->store(true);
    }
    wake_.notify_one();
    thread_.join();
}

void ArchiveWorker::queue(Job job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ArchiveWorker::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // The loop returns only when the queue is empty, so after stopping_ is set the thread
            // still runs every write job left before join returns.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so new jobs can be queued while it works.
        job.work();
    }
}

ArchiveIndex* ArchiveWorker::index(const std::filesystem::path& saveFolder, IndexOpening& opening,
                                   std::optional<Failure>& failure, ArchiveIndex::Make make) {
    // Asking for another save folder closes the open index. A failed open leaves index_ empty and
    // returns nullptr with failure set.
    if (index_ && indexFolder_ == saveFolder) return index_.get();
    index_.reset();
    failure = ArchiveIndex::open(saveFolder, index_, opening, make);
    if (failure) return nullptr;
    indexFolder_ = saveFolder;
    return index_.get();
}

// A cancelled search is no sign of trouble with the index, so the index stays open after it.
void ArchiveWorker::dropAfter(const std::optional<Failure>& failure) {
    // Opened again for the next job: the file may have been set aside and
    // not made anew, or the folder have gone.
    if (failure && failure->cause != Cause::cancelled) index_.reset();
}

void ArchiveWorker::read(std::filesystem::path saveFolder, std::function<void(SavedArchive)> done) {
    queue({[this, folder = std::move(saveFolder), done = std::move(done)] {
               // The result is held through a shared pointer so that the copyable posted function
               // can carry it and move it out to done.
               auto archive = std::make_shared<SavedArchive>();
               IndexOpening opening;
               std::optional<Failure> failure;
               ArchiveIndex* open = index(folder, opening, failure, ArchiveIndex::Make::onlyWhenThere);
               if (!open && !failure) {
                   // No database yet: one is made only for a folder that holds editions.
                   *archive = readSavedArchive(folder);
                   if (archive->editions.empty()) {
                       handOver_.post([done, archive] { done(std::move(*archive)); });
                       return;
                   }
                   // This open has no onlyWhenThere, so it may make the database.
                   open = index(folder, opening, failure);
               }
               if (open) failure = open->catalogue(*archive, opening);
               dropAfter(failure);
               // The records are the truth: read them when the catalogue cannot be.
               if (failure) *archive = readSavedArchive(folder);
               handOver_.post([done, archive] { done(std::move(*archive)); });
           },
           false});
}

void ArchiveWorker::search(std::filesystem::path saveFolder, std::string words, std::size_t offset, std::size_t limit,
                           std::function<void(ArchiveSearch)> done) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        const std::lock_guard lock(mutex_);
        if (searchStop_) searchStop_->store(true);
        searchStop_ = stop;
    }
    queue({[this, folder = std::move(saveFolder), words = std::move(words), offset, limit, done = std::move(done),
            stop] {
               auto result = std::make_shared<ArchiveSearch>();
               // A later search set this flag before this one ran, so it ends as cancelled without
               // opening the index.
               if (stop->load()) {
                   result->failure = Failure{Cause::cancelled, {}};
               } else if (ArchiveIndex* open = index(folder, result->opening, result->failure)) {
                   open->stopWhen(stop);
                   // One more than shown: whether there are more.
                   result->failure = open->search(words, offset, limit + 1, result->hits, result->opening);
                   open->stopWhen(nullptr);
                   dropAfter(result->failure);
                   // For example, limit 50 asks for 51 hits; if 51 come back, more is set and the
                   // 51st is dropped.
                   result->more = result->hits.size() > limit;
                   if (result->more) result->hits.pop_back();
               }
               handOver_.post([done, result] { done(std::move(*result)); });
           },
           false});
}

void ArchiveWorker::sectionWritten(std::filesystem::path saveFolder, std::filesystem::path sectionFolder) {
    // Queued as a write, so it still runs while the worker is being destroyed. With onlyWhenThere,
    // no database is made for it.
    queue({[this, saveFolder = std::move(saveFolder), sectionFolder = std::move(sectionFolder)] {
               IndexOpening opening;
               std::optional<Failure> failure;
               // Not written now (busy, disk full): the catalogue notices the
               // folder's new time stamp when it is next read.
               if (ArchiveIndex* open = index(saveFolder, opening, failure, ArchiveIndex::Make::onlyWhenThere)) {
                   dropAfter(open->sectionWritten(sectionFolder, opening));
               }
           },
           true});
}

void ArchiveWorker::folderMoved(std::filesystem::path saveFolder, std::filesystem::path from,
                                std::filesystem::path to) {
    queue({[this, saveFolder = std::move(saveFolder), from = std::move(from), to = std::move(to)] {
               IndexOpening opening;
               std::optional<Failure> failure;
               if (ArchiveIndex* open = index(saveFolder, opening, failure, ArchiveIndex::Make::onlyWhenThere)) {
                   dropAfter(open->folderMoved(from, to, opening));
               }
           },
           true});
}

}  // namespace pagiro
