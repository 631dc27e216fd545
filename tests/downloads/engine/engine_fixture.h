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
    options.connectTimeout = std::chrono::seconds(5);
    return options;
}

inline FaultFile servedFile(std::size_t size, unsigned seed) {
    FaultFile file;
    file.body = engineTestBody(size, seed);
    return file;
}

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() { makeEngine(fastRetries()); }

    // Ids start again with each engine: the log starts again with it.
    void makeEngine(const EngineOptions& options) {
        engine.reset();
        log.clear();
        engine = std::make_unique<DownloadEngine>(log, options);
    }
    DownloadId start(const std::string& path, const std::string& name, ResumeState resume = {}) {
        return engine->start({server.url(path), dir.file(name), std::move(resume)});
    }
    // Starts path into name and waits for the last event.
    EngineEvent runToEnd(const std::string& path, const std::string& name, ResumeState resume = {}) {
        const DownloadId id = start(path, name, std::move(resume));
        const std::optional<EngineEvent> last = log.waitForEnd(id);
        EXPECT_TRUE(last) << "no end for " << path;
        return last.value_or(EngineEvent{EngineEventKind::failed, id, -1, Failure{Cause::cancelled, "no end"}});
    }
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
