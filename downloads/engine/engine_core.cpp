#include "downloads/engine/engine_core.h"

namespace pagiro {

EngineCore::EngineCore(EngineListener& listener, const EngineOptions& options)
    : driver_(book_, options), delivery_(book_, listener) {}

void EngineCore::shutdown() {
    // Closed first: whatever the threads still do is delivered to nobody.
    book_.close();
    driver_.shutdown();
    delivery_.join();
}

DownloadId EngineCore::start(DownloadRequest request) {
    std::shared_ptr<DownloadState> state = book_.add(std::move(request));
    const DownloadId id = state->id;
    driver_.start(std::move(state));
    return id;
}

std::optional<ResumeState> EngineCore::pause(DownloadId id) {
    std::optional<ResumeState> resume = book_.pause(id);
    if (resume) driver_.cancel(id);
    return resume;
}

void EngineCore::remove(DownloadId id) {
    if (book_.remove(id)) driver_.cancel(id);
}

}  // namespace pagiro
