#include "downloads/engine/engine_core.h"

namespace pagiro {

EngineCore::EngineCore(int maxHostConnections) : driver_(events_, maxHostConnections) {}

void EngineCore::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
    }
    driver_.shutdown();
    events_.shutdown();
}

void EngineCore::setNetworkOptions(const NetworkOptions& options) {
    const std::lock_guard lock(mutex_);
    options_ = options;
}

RunPtr EngineCore::prepareRun(const TaskParam& param, const StartPoint& from) {
    {
        const std::lock_guard lock(mutex_);
        if (!running_) return nullptr;
    }
    auto run = std::make_shared<EngineRun>(nextRunId_.fetch_add(1), param);
    run->done.store(from.fresh ? 0 : from.done);
    run->total = from.total;
    run->validator = from.validator;
    return run;
}

void EngineCore::launchRun(const RunPtr& run, const StartPoint& from) {
    NetworkOptions options;
    {
        const std::lock_guard lock(mutex_);
        options = options_;
    }
    driver_.start(run, from, options);
}

bool EngineCore::stopRun(const RunPtr& run, ResumeState& out) {
    if (!events_.stop(run, out)) return false;
    driver_.cancel(run);
    return true;
}

void EngineCore::destroyRun(const RunPtr& run) {
    events_.silence(*run);
    driver_.cancel(run);
}

}  // namespace pagiro
