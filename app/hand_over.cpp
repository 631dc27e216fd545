/*
 * Posts work to the view's thread so that it runs only while the HandOver is still open, and lets
 * ViewFetch route each fetch result through that same gate.
 */
#include "app/hand_over.h"

namespace pagiro {

HandOver::HandOver(Ui& ui) : ui_(ui), self_(std::make_shared<int>(0)), alive_(self_) {}

void HandOver::post(std::function<void()> work) const {
    ui_.post([alive = alive_, work = std::move(work)] {
        // The weak reference is checked when the work runs, not when it is posted, so work posted
        // before close() but run after it is dropped.
        if (alive.lock()) work();
    });
}

void ViewFetch::fetch(std::string url, std::function<void(FetchResult)> handle) {
    fetcher_.fetch(std::move(url), [&handOver = handOver_, handle = std::move(handle)](FetchResult result) {
        handOver.post([handle, result = std::move(result)]() mutable { handle(std::move(result)); });
    });
}

}  // namespace pagiro
