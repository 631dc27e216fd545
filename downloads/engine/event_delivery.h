#pragma once
// The thread that hands the book's events to the listener, one at a time, in
// the order they were queued. No lock is held while the listener runs, so it
// may call back into the engine.

#include <thread>

#include "downloads/engine/download_book.h"

namespace pagiro {

class EventDelivery {
public:
    EventDelivery(DownloadBook& book, EngineListener& listener);
    ~EventDelivery() { join(); }
    EventDelivery(const EventDelivery&) = delete;
    EventDelivery& operator=(const EventDelivery&) = delete;

    // Once the book is closed: returns when the listener call under way, if
    // any, has returned.
    void join();

private:
    void deliverLoop();

    DownloadBook& book_;
    EngineListener& listener_;
    std::thread thread_;  // last: starts once the rest exists
};

}  // namespace pagiro
