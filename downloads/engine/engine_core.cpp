/*
 * Drives each engine call through the book of downloads first and the transfer driver second: the
 * book decides whether a start, pause, resume or remove applies, and only then is a transfer
 * started or cancelled. Events travel from the book to the listener on the delivery thread.
 */
#include "downloads/engine/engine_core.h"

namespace pagiro {

EngineCore::EngineCore(EngineListener& listener, const RequestPolicy& policy, const EngineOptions& options)
    : driver_(book_, policy, options), delivery_(book_, listener) {}

void EngineCore::shutdown() {
    // Closed first: whatever the threads still do is delivered to nobody.
    book_.close();
    driver_.shutdown();
    delivery_.join();
}

DownloadId EngineCore::start(DownloadRequest request) {
    Run run = book_.add(std::move(request));
    // Read before the run is moved to the driver.
    const DownloadId id = run.state->id;
    driver_.start(std::move(run));
    return id;
}

std::optional<std::int64_t> EngineCore::pause(DownloadId id) {
    std::optional<std::int64_t> bytes = book_.pause(id);
    if (bytes) driver_.cancel(id);
    return bytes;
}

bool EngineCore::resume(DownloadId id) {
    std::optional<Run> run = book_.resume(id);
    if (!run) return false;
    driver_.start(std::move(*run));
    return true;
}

void EngineCore::remove(DownloadId id) {
    if (book_.remove(id)) driver_.cancel(id);
}

}  // namespace pagiro
