/*
 * Forwards each DownloadEngine call to a shared EngineCore built from the listener, policy and
 * options.
 */
#include "downloads/engine/download_engine.h"

#include "downloads/engine/engine_core.h"

namespace pagiro {

DownloadEngine::DownloadEngine(EngineListener& listener, RequestPolicy policy, EngineOptions options)
    : core_(std::make_shared<EngineCore>(listener, policy, options)) {}

// shutdown runs on the core before core_ lets go of its share.
DownloadEngine::~DownloadEngine() { core_->shutdown(); }

DownloadId DownloadEngine::start(DownloadRequest request) { return core_->start(std::move(request)); }

// Each call returns the core's answer unchanged.
std::optional<std::int64_t> DownloadEngine::pause(DownloadId id) { return core_->pause(id); }

bool DownloadEngine::resume(DownloadId id) { return core_->resume(id); }

void DownloadEngine::remove(DownloadId id) { core_->remove(id); }

std::vector<DownloadProgress> DownloadEngine::poll() { return core_->poll(); }

}  // namespace pagiro
