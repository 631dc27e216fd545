#include "downloads/engine/download_engine.h"

#include "downloads/engine/engine_core.h"

namespace pagiro {

DownloadEngine::DownloadEngine(EngineListener& listener, EngineOptions options)
    : core_(std::make_shared<EngineCore>(listener, options)) {}

DownloadEngine::~DownloadEngine() { core_->shutdown(); }

DownloadId DownloadEngine::start(DownloadRequest request) { return core_->start(std::move(request)); }

std::optional<ResumeState> DownloadEngine::pause(DownloadId id) { return core_->pause(id); }

void DownloadEngine::remove(DownloadId id) { core_->remove(id); }

std::vector<DownloadProgress> DownloadEngine::poll() { return core_->poll(); }

}  // namespace pagiro
