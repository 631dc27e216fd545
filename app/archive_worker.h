#pragma once
// The archive database of a save folder, kept open on a thread of its own:
// reading the catalogue, searching and keeping it in step never hold up the
// window. Results come back on the view's thread, in the order asked; a new
// search stops the one before it (which comes back cancelled); once the
// worker goes, nothing more comes back, and what it was asked to write is
// written first.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/hand_over.h"
#include "archive/archive_index.h"
#include "archive/saved_archive.h"

namespace pagiro {

struct ArchiveSearch {
    std::vector<SearchHit> hits;
    bool more = false;  // hits beyond these
    std::optional<Failure> failure;
    IndexOpening opening;
};

class ArchiveWorker {
public:
    explicit ArchiveWorker(Ui& ui);
    // Waits for the job under way to end, and for the writes asked.
    ~ArchiveWorker();
    ArchiveWorker(const ArchiveWorker&) = delete;
    ArchiveWorker& operator=(const ArchiveWorker&) = delete;

    // What the save folder holds, from its catalogue (from its records when
    // the database cannot be opened).
    void read(std::filesystem::path saveFolder, std::function<void(SavedArchive)> done);
    // At most limit hits after the offset newest.
    void search(std::filesystem::path saveFolder, std::string words, std::size_t offset, std::size_t limit,
                std::function<void(ArchiveSearch)> done);
    // The database kept in step: a section folder's record or outputs
    // written, a folder given another name. Nothing is made for them: a
    // save folder without a database gets one, from all its records, when
    // it is first searched or read.
    void sectionWritten(std::filesystem::path saveFolder, std::filesystem::path sectionFolder);
    void folderMoved(std::filesystem::path saveFolder, std::filesystem::path from, std::filesystem::path to);

private:
    struct Job {
        std::function<void()> work;
        bool write = false;  // done even when the worker goes
    };
    void queue(Job job);
    void work();
    // The database of saveFolder, opened once (on the worker's thread);
    // nothing when it cannot be, or is not there and make says so.
    ArchiveIndex* index(const std::filesystem::path& saveFolder, IndexOpening& opening,
                        std::optional<Failure>& failure, ArchiveIndex::Make make = ArchiveIndex::Make::whenMissing);

    void dropAfter(const std::optional<Failure>& failure);

    HandOver handOver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::shared_ptr<std::atomic<bool>> searchStop_;  // the latest search's
    // The worker thread's own.
    std::filesystem::path indexFolder_;
    std::unique_ptr<ArchiveIndex> index_;
    std::thread thread_;  // last: starts once the rest is there
};

}  // namespace pagiro
