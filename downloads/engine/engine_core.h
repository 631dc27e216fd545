#pragma once
// What a DownloadEngine and its Downloads share: the event delivery, the
// libcurl thread, the run numbering and the network options. Downloads keep it
// alive, so a Download that outlives its engine fails its calls safely.

#include <atomic>
#include <mutex>

#include "downloads/engine/transfer_driver.h"

namespace pagiro {

class EngineCore {
public:
    explicit EngineCore(int maxHostConnections);
    EngineCore(const EngineCore&) = delete;
    EngineCore& operator=(const EngineCore&) = delete;

    // Stops both threads; afterwards no run starts.
    void shutdown();
    void setNetworkOptions(const NetworkOptions& options);

    // A run that has not started yet: the Download takes it before launchRun,
    // so a callback may already find it there. Nothing once shut down.
    RunPtr prepareRun(const TaskParam& param, const StartPoint& from);
    void launchRun(const RunPtr& run, const StartPoint& from);
    bool stopRun(const RunPtr& run, ResumeState& out);
    void destroyRun(const RunPtr& run);

private:
    std::atomic<int> nextRunId_{1};
    std::mutex mutex_;
    NetworkOptions options_;
    bool running_ = true;
    EventDelivery events_;
    TransferDriver driver_;   // after events_: stops first
};

}  // namespace pagiro
