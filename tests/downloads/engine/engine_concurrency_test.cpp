#include <future>

#include "tests/downloads/engine/engine_fixture.h"

namespace pagiro::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

class EngineConcurrency : public EngineFixture {
protected:
    FaultFile fileOf(std::size_t size, unsigned seed) {
        FaultFile file;
        file.body = engineTestBody(size, seed);
        return file;
    }
    // Every event the engine still had for earlier runs comes before the
    // events of a run started afterwards: one such run to its end is a fence.
    void runFence() {
        server.add("/fence.png", fileOf(1000, 99));
        EngineEventLog fenceLog;
        Download fence(engine);
        TaskParam taskParam = param("/fence.png", "fence.png", fenceLog);
        taskParam.eventCallback = fenceLog.callback();
        ASSERT_TRUE(addTask(fence, taskParam));
        ASSERT_TRUE(fenceLog.waitForType(EngineEvent::transferEnded));
    }
};

TEST_F(EngineConcurrency, DestroyWhileRunningEndsEveryEvent) {
    FaultFile file = fileOf(100000, 1);
    file.stallAt = 30000;
    server.add("/a.png", file);
    ASSERT_TRUE(addTask(download, param("/a.png", "a.png")));
    ASSERT_TRUE(log.waitForType(EngineEvent::sizeKnown));
    const std::size_t before = log.events().size();
    destroy(download);
    EXPECT_EQ(taskId(download), -1);
    EXPECT_TRUE(engineWaitUntil([&] { return server.openConnections() == 0; }));   // the connection is closed
    runFence();
    EXPECT_EQ(log.events().size(), before);
}

TEST_F(EngineConcurrency, DestroyFromInsideItsOwnEvent) {
    struct Case {
        const char* name;
        int status;
        int trigger;
    };
    for (const Case c : {Case{"sizeKnown", 200, EngineEvent::sizeKnown},
                         Case{"connectionFailed", 404, EngineEvent::connectionFailed}}) {
        SCOPED_TRACE(c.name);
        FaultFile file = fileOf(100000, 2);
        file.status = c.status;
        file.stallAt = 30000;
        const std::string path = std::string("/") + c.name;
        server.add(path, file);
        EngineEventLog events;
        auto held = std::make_unique<Download>(engine);
        events.onEvent = [&](const RecordedEvent& event) {
            if (event.type == c.trigger) {
                destroy(*held);
                held.reset();
            }
        };
        TaskParam taskParam = param(path, c.name, events);
        taskParam.eventCallback = events.callback();
        ASSERT_TRUE(addTask(*held, taskParam));
        ASSERT_TRUE(events.waitForType(c.trigger));
        runFence();
        EXPECT_EQ(events.types().back(), c.trigger);
        EXPECT_EQ(held, nullptr);
    }
}

TEST_F(EngineConcurrency, BlockedCallbackHoldsUpNeitherTransfersNorCalls) {
    server.add("/a.png", fileOf(50000, 3));
    server.add("/b.png", fileOf(300000, 4));
    server.add("/c.png", fileOf(20000, 5));
    std::promise<void> blocked;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    EngineEventLog aLog;
    aLog.onEvent = [&, first = true](const RecordedEvent&) mutable {
        if (!first) return;
        first = false;
        blocked.set_value();
        opened.wait();
    };
    TaskParam a = param("/a.png", "a.png", aLog);
    ASSERT_TRUE(addTask(download, a));
    ASSERT_EQ(blocked.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // While the callback blocks, bytes keep flowing and every call returns at once.
    const auto start = steady_clock::now();
    EngineEventLog bLog;
    EngineEventLog cLog;
    Download b(engine);
    Download c(engine);
    TaskParam bParam = param("/b.png", "b.png", bLog);
    bParam.eventCallback = bLog.callback();
    TaskParam cParam = param("/c.png", "c.png", cLog);
    cParam.eventCallback = cLog.callback();
    ASSERT_TRUE(addTask(b, bParam));
    const milliseconds addTook = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    ASSERT_TRUE(engineWaitUntil([&] { return doneLength(b) == 300000; }));
    const auto callsStart = steady_clock::now();
    EXPECT_GT(taskId(b), 0);                  // kept until its transferEnded has been delivered
    destroy(download);                       // the run whose event is being delivered
    EXPECT_TRUE(addTask(c, cParam));
    const auto callsTook = steady_clock::now() - callsStart;
    EXPECT_LT(addTook, milliseconds(200));
    EXPECT_LT(callsTook, milliseconds(200));

    gate.set_value();
    ASSERT_TRUE(bLog.waitForType(EngineEvent::transferEnded));
    ASSERT_TRUE(cLog.waitForType(EngineEvent::transferEnded));
    runFence();
    EXPECT_EQ(aLog.events().size(), 1u);
    EXPECT_EQ(bLog.events().back().value, 300000);
    EXPECT_TRUE(readWholeFile(bParam.localFile) == fileOf(300000, 4).body);
}

TEST_F(EngineConcurrency, TransfersBeyondTheHostLimitWaitInsideTheEngine) {
    constexpr int count = 20;
    std::vector<std::unique_ptr<Download>> downloads;
    std::vector<TaskParam> params;
    for (int i = 0; i < count; ++i) {
        FaultFile file = fileOf(20000, 10 + i);
        file.stallAt = 1000;
        const std::string path = "/t" + std::to_string(i) + ".png";
        server.add(path, file);
        downloads.push_back(std::make_unique<Download>(engine));
        params.push_back(param(path, path.substr(1)));
        params.back().eventCallback = log.callback();
        ASSERT_TRUE(addTask(*downloads.back(), params.back()));
    }
    ASSERT_TRUE(engineWaitUntil([&] { return server.openConnections() == 8; }));
    for (const auto& one : downloads) EXPECT_GT(taskId(*one), 0);
    server.releaseStalls();
    ASSERT_TRUE(log.waitFor([](const std::vector<RecordedEvent>& events) {
        return std::count_if(events.begin(), events.end(), [](const RecordedEvent& e) {
                   return e.type == EngineEvent::transferEnded;
               }) == count;
    }));
    EXPECT_EQ(server.maxOpenConnections(), 8);
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(readWholeFile(params[i].localFile) == fileOf(20000, 10 + i).body);
    }
}

TEST_F(EngineConcurrency, DownloadOutlivingItsEngineFailsSafely) {
    FaultFile file = fileOf(100000, 1);
    file.stallAt = 30000;
    server.add("/a.png", file);
    Download kept;
    {
        DownloadEngine shortLived;
        kept = Download(shortLived);
        TaskParam taskParam = param("/a.png", "a.png");
        taskParam.eventCallback = nullptr;
        ASSERT_TRUE(addTask(kept, taskParam));
    }
    Bytes resumeData;
    destroy(kept);
    EXPECT_FALSE(addTask(kept, param("/a.png", "a.png")));
    EXPECT_FALSE(stopTask(kept, resumeData));
}

}  // namespace
}  // namespace pagiro::test
