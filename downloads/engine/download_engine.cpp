#include "downloads/engine/download_engine.h"

#include "downloads/engine/engine_core.h"

namespace pagiro {

DownloadEngine::DownloadEngine(int maxHostConnections)
    : core_(std::make_shared<EngineCore>(maxHostConnections)) {}

DownloadEngine::~DownloadEngine() { core_->shutdown(); }

void DownloadEngine::setNetworkOptions(int receiveBufferBytes, int retryWaitMs, int retryCount) {
    NetworkOptions options;
    if (receiveBufferBytes > 0) options.receiveBufferBytes = receiveBufferBytes;
    if (retryWaitMs > 0) options.retryWaitMs = retryWaitMs;
    if (retryCount != 0) options.retryCount = retryCount < 0 ? 0 : retryCount;
    core_->setNetworkOptions(options);
}

Download::Download(DownloadEngine& engine) : core_(engine.core_) {}

Download::~Download() { destroy(*this); }

Download::Download(Download&& other) noexcept
    : core_(std::move(other.core_)), run_(std::move(other.run_)) {}

Download& Download::operator=(Download&& other) noexcept {
    if (this != &other) {
        destroy(*this);
        core_ = std::move(other.core_);
        run_ = std::move(other.run_);
    }
    return *this;
}

bool Download::holdsRun() const { return run_ && !run_->released.load(); }

bool addTask(Download& download, const TaskParam& param) {
    if (!download.core_ || download.holdsRun()) return false;
    const StartPoint fresh;
    RunPtr run = download.core_->prepareRun(param, fresh);
    if (!run) return false;
    download.run_ = run;
    download.core_->launchRun(run, fresh);
    return true;
}

bool stopTask(Download& download, Bytes& resumeData, int /*mode*/) {
    if (!download.holdsRun()) return false;
    ResumeState state;
    if (!download.core_->stopRun(download.run_, state)) return false;
    resumeData = encodeResumeData(state);
    download.run_.reset();
    return true;
}

bool resumeTask(Download& download, const TaskParam& param, const Bytes& resumeData) {
    if (!download.core_ || download.holdsRun()) return false;
    const std::optional<ResumeState> state = decodeResumeData(resumeData);
    if (!state || state->url != param.url || state->localFile != param.localFile) return false;
    const StartPoint from{false, state->done, state->total, state->validator};
    RunPtr run = download.core_->prepareRun(param, from);
    if (!run) return false;
    download.run_ = run;
    download.core_->launchRun(run, from);
    return true;
}

std::int64_t speed(Download& download) {
    return download.holdsRun() ? download.run_->speedBytes.exchange(0, std::memory_order_relaxed) : 0;
}

std::int64_t doneLength(const Download& download) {
    return download.holdsRun() ? download.run_->done.load(std::memory_order_relaxed) : 0;
}

int taskId(const Download& download) { return download.holdsRun() ? download.run_->id : -1; }

void destroy(Download& download) {
    if (!download.run_) return;
    download.core_->destroyRun(download.run_);
    download.run_.reset();
}

}  // namespace pagiro
