#pragma once
// The thumbnails of a day's pages, read from the cache or made, on a thread
// of their own: a page image is large, and the window never waits for one.
// Each comes back on the view's thread as soon as it is ready. A new list
// takes the place of the one before: what is left of that one is passed over
// rather than made, and nothing of it comes back. Once the loader goes,
// nothing more comes back either.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/hand_over.h"
#include "base/job_worker.h"
#include "pages/thumbnail_cache.h"

namespace pagiro {

class ThumbnailLoader {
public:
    ThumbnailLoader(Ui& ui, std::filesystem::path cacheFolder);
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // item: the page image's place in pageImages. Every page image is
    // answered, with its thumbnail or why there is none.
    using Ready = std::function<void(std::size_t item, CachedThumbnail)>;
    void load(std::vector<std::filesystem::path> pageImages, Ready ready);
    // How many of the latest list have not come back yet.
    std::size_t waiting() const { return waiting_; }

private:
    const ThumbnailCache cache_;
    HandOver handOver_;
    std::shared_ptr<std::atomic<bool>> current_;  // false once a newer list came
    std::size_t waiting_ = 0;
    JobWorker worker_;  // last: joined before the rest goes
};

}  // namespace pagiro
