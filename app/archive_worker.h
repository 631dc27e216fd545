#pragma once
// Reading the archive and searching it, on a thread of its own: a year of
// records or an index being made never holds up the window. Results come
// back on the view's thread, in the order asked; once the worker goes,
// nothing more comes back.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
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
    std::optional<Failure> failure;
    IndexOpening opening;
};

class ArchiveWorker {
public:
    explicit ArchiveWorker(Ui& ui);
    // Waits for the job under way (a search, or a record read) to end.
    ~ArchiveWorker();
    ArchiveWorker(const ArchiveWorker&) = delete;
    ArchiveWorker& operator=(const ArchiveWorker&) = delete;

    void read(std::filesystem::path saveFolder, std::function<void(SavedArchive)> done);
    // At most limit hits, newest first.
    void search(std::filesystem::path saveFolder, std::string words, std::size_t limit,
                std::function<void(ArchiveSearch)> done);

private:
    void queue(std::function<void()> job);
    void work();

    HandOver handOver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the rest is there
};

}  // namespace pagiro
