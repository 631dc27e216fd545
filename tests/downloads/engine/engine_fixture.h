#pragma once
// The setting most engine tests share: a fault server, a scratch folder, an
// event log, and an engine with short retry waits.

#include <gtest/gtest.h>

#include <memory>

#include "support/engine_fault_server.h"
#include "tests/downloads/engine/engine_event_log.h"

namespace pagiro::test {

inline EngineOptions fastRetries() {
    EngineOptions options;
    options.retryWait = std::chrono::milliseconds(20);
    return options;
}

inline RequestPolicy testPolicy() {
    RequestPolicy policy;
    policy.connectTimeout = std::chrono::seconds(5);
    return policy;
}

inline FaultFile servedFile(std::size_t size, unsigned seed) {
    FaultFile file;
    file.body = engineTestBody(size, seed);
    return file;
}

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() { makeEngine(); }

    // Ids start again with each engine: the log starts again with it.
    void makeEngine(const EngineOptions& options = fastRetries(), const RequestPolicy& policy = testPolicy()) {
        engine.reset();
        log.clear();
        engine = std::make_unique<DownloadEngine>(log, policy, options);
    }
    DownloadId start(const std::string& path, const std::string& name) {
        return engine->start(requestFor(server.url(path), dir.file(name)));
    }
    // The last event of id's run, once it has come.
    EngineEvent endOf(DownloadId id) {
        const std::optional<EngineEvent> last = log.waitForEnd(id);
        EXPECT_TRUE(last) << "no end for " << id.value;
        return last.value_or(EngineEvent{EngineEventKind::failed, id, -1, Failure{Cause::cancelled, "no end"}});
    }
    // Starts path into name and waits for the last event.
    EngineEvent runToEnd(const std::string& path, const std::string& name) { return endOf(start(path, name)); }
    // Every event the engine still had for earlier downloads comes before
    // the last event of a download started afterwards.
    void runFence() {
        server.add("/fence.png", servedFile(1000, 99));
        static int fences = 0;
        const EngineEvent last = runToEnd("/fence.png", "fence" + std::to_string(fences++) + ".png");
        ASSERT_EQ(last.kind, EngineEventKind::finished);
    }

    // The engine goes first, the listener and the server after it.
    EngineFaultServer server;
    EngineScratchDir dir;
    EngineEventLog log;
    std::unique_ptr<DownloadEngine> engine;
};

}  // namespace pagiro::test
