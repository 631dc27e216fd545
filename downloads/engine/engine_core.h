#pragma once
// What a DownloadEngine is made of: the book of downloads, the thread that
// drives libcurl and the thread that delivers events.

#include "downloads/engine/event_delivery.h"
#include "downloads/engine/transfer_driver.h"

namespace pagiro {

class EngineCore {
public:
    EngineCore(EngineListener& listener, const RequestPolicy& policy, const EngineOptions& options);
    EngineCore(const EngineCore&) = delete;
    EngineCore& operator=(const EngineCore&) = delete;

    // No event is delivered after it returns; the ".tmp" files stay as they are.
    void shutdown();

    DownloadId start(DownloadRequest request);
    std::optional<std::int64_t> pause(DownloadId id);
    bool resume(DownloadId id);
    void remove(DownloadId id);
    std::vector<DownloadProgress> poll() { return book_.poll(); }

private:
    DownloadBook book_;
    TransferDriver driver_;
    EventDelivery delivery_;
};

}  // namespace pagiro
