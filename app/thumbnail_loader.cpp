#include "app/thumbnail_loader.h"

#include <utility>

#include "base/os.h"

namespace pagiro {

ThumbnailLoader::ThumbnailLoader(Ui& ui, std::filesystem::path cacheFolder)
    : cache_(std::move(cacheFolder)), handOver_(ui) {
    // A page image takes a core for a while: the window's thread goes first
    // on a machine that has no core to spare.
    worker_.push([](std::stop_token) {
        nameThisThread("pagiro-thumbs");
        lowerPriorityOfThisThread();
    });
}

ThumbnailLoader::~ThumbnailLoader() { handOver_.close(); }

void ThumbnailLoader::load(std::vector<std::filesystem::path> pageImages, Ready ready) {
    if (current_) current_->store(false);
    current_ = std::make_shared<std::atomic<bool>>(true);
    waiting_ = pageImages.size();
    const auto shared = std::make_shared<const Ready>(std::move(ready));
    // One job a page, so a newer list waits for one page of the older at most.
    for (std::size_t item = 0; item < pageImages.size(); ++item) {
        worker_.push([this, item, image = std::move(pageImages[item]), current = current_,
                      shared](std::stop_token stop) {
            if (!current->load()) return;
            auto made = std::make_shared<CachedThumbnail>(cache_.thumbnailOf(image, std::move(stop)));
            handOver_.post([this, item, current, shared, made] {
                // Checked again here: a newer list may have come while this one travelled.
                if (!current->load()) return;
                --waiting_;
                (*shared)(item, std::move(*made));
            });
        });
    }
}

}  // namespace pagiro
