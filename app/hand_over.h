#pragma once
// Work coming back to the view's thread from the fetcher's, the assembler's
// and the engine's threads. Once App goes, work handed over does nothing: the
// other threads copy a weak reference that never changes, while the view's
// thread drops the strong one.

#include <functional>
#include <memory>
#include <string>

#include "app/ui.h"
#include "web/page_fetcher.h"

namespace pagiro {

class HandOver {
public:
    explicit HandOver(Ui& ui);

    // From any thread.
    void post(std::function<void()> work) const;
    // On the view's thread: from now on, handed-over work does nothing.
    void close() { self_.reset(); }

private:
    Ui& ui_;
    std::shared_ptr<int> self_;
    const std::weak_ptr<int> alive_;
};

// Fetches on the fetcher's thread and hands each result to the view's.
class ViewFetch {
public:
    ViewFetch(PageFetcher& fetcher, const HandOver& handOver) : fetcher_(fetcher), handOver_(handOver) {}

    void fetch(std::string url, std::function<void(FetchResult)> handle);

private:
    PageFetcher& fetcher_;
    const HandOver& handOver_;
};

}  // namespace pagiro
