// The engine's threads against the program's: calls from inside a listener,
// a listener that blocks, the host's connection limit, many waiting
// downloads, and a destructor that never waits for the network.

#include <malloc.h>

#include <future>

#include "tests/downloads/engine/engine_fixture.h"

namespace pagiro::test {
namespace {

using Kind = EngineEventKind;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

class EngineConcurrency : public EngineFixture {};

// Each case stalls a 100000-byte download at 30000 bytes and, on its trigger event, pauses or
// removes it from inside the listener. A second download then serves as a fence before the first
// download's events are checked.
TEST_F(EngineConcurrency, PauseOrRemoveFromInsideItsOwnEvent) {
    struct Case {
        const char* name;
        int status;
        Kind trigger;
        bool pause;
    };
    const Case cases[] = {
        {"pause on sizeKnown", 200, Kind::sizeKnown, true},
        {"remove on sizeKnown", 200, Kind::sizeKnown, false},
        {"remove on failed", 404, Kind::failed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultFile file = servedFile(100000, 2);
        file.status = c.status;
        file.stallAt = 30000;
        const std::string path = std::string("/") + (c.pause ? "pause" : "remove") + std::to_string(c.status);
        server.add(path, file);
        EngineEventLog events;
        DownloadEngine* local = nullptr;
        std::optional<std::int64_t> paused;
        std::optional<DownloadId> watched;   // the first download's: the fence's events come later
        events.onEvent = [&](const EngineEvent& event) {
            // The first event seen fixes the watched id, because the listener may run before start
            // has returned the id.
            if (!watched) watched = event.id;
            if (event.id != *watched || event.kind != c.trigger) return;
            if (c.pause) {
                // pause is called re-entrantly, during delivery of this download's own event. Its
                // result is the byte count kept, expected to be the 30000 where the server stalls.
                paused = local->pause(event.id);
            } else {
                local->remove(event.id);
            }
        };
        DownloadEngine engineHere(events, testPolicy(), fastRetries());
        // local is set after construction because the listener captures it by reference and only
        // dereferences it once events arrive.
        local = &engineHere;
        const DownloadId id = engineHere.start(requestFor(server.url(path), dir.file(path.substr(1))));
        ASSERT_TRUE(events.waitForKind(id, c.trigger).has_value());
        // A fence: a later download's end comes after anything still queued.
        server.add("/fence.png", servedFile(1000, 99));
        const DownloadId fence = engineHere.start(requestFor(server.url("/fence.png"), dir.file(path.substr(1) + "-fence")));
        ASSERT_TRUE(events.waitForEnd(fence).has_value());
        // Only the trigger event may appear: pausing or removing inside it must suppress every
        // later event of this download, its end included.
        EXPECT_EQ(events.kindsOf(id), std::vector<Kind>{c.trigger});
        if (c.pause) {
            EXPECT_EQ(paused, std::optional<std::int64_t>(30000));
            // A paused download keeps its partial temp file; a removed one leaves none behind,
            // including the 404 case.
            EXPECT_TRUE(std::filesystem::exists(tmpOf(dir.file(path.substr(1)))));
        } else {
            EXPECT_FALSE(std::filesystem::exists(tmpOf(dir.file(path.substr(1)))));
        }
    }
}

// The listener blocks on the first event it gets, a's sizeKnown, until the gate opens. Meanwhile
// start, poll and remove must each return within 200 ms, and b must keep transferring.
TEST_F(EngineConcurrency, BlockedListenerHoldsUpNeitherTransfersNorCalls) {
    server.add("/a.png", [] {
        FaultFile file = servedFile(50000, 3);
        file.stallAt = 10000;
        return file;
    }());
    const FaultFile b = servedFile(300000, 4);
    server.add("/b.png", b);
    server.add("/c.png", servedFile(20000, 5));
    std::promise<void> blocked;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    EngineEventLog events;
    // first lives in the lambda itself, so only the first event blocks and every later event
    // passes straight through.
    events.onEvent = [&, first = true](const EngineEvent&) mutable {
        if (!first) return;
        first = false;
        blocked.set_value();
        opened.wait();
    };
    DownloadEngine local(events, testPolicy(), fastRetries());
    const DownloadId a = local.start(requestFor(server.url("/a.png"), dir.file("a.png")));
    // Waiting on blocked makes sure the listener is parked in its wait before any timed call
    // begins.
    ASSERT_EQ(blocked.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // While the listener blocks, bytes keep flowing and every call returns at once.
    auto took = [](auto&& call) {
        const auto start = steady_clock::now();
        call();
        return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    };
    DownloadId bId;
    EXPECT_LT(took([&] { bId = local.start(requestFor(server.url("/b.png"), dir.file("b.png"))); }), milliseconds(200));
    // The target name is given only to a whole body, so b finishes while the listener is still
    // held.
    ASSERT_TRUE(engineWaitUntil([&] { return std::filesystem::exists(dir.file("b.png")); }));
    EXPECT_LT(took([&] { local.poll(); }), milliseconds(200));
    EXPECT_LT(took([&] { local.remove(a); }), milliseconds(200));   // the download whose event is being delivered
    DownloadId cId;
    EXPECT_LT(took([&] { cId = local.start(requestFor(server.url("/c.png"), dir.file("c.png"))); }), milliseconds(200));

    gate.set_value();
    ASSERT_TRUE(events.waitForEnd(bId).has_value());
    ASSERT_TRUE(events.waitForEnd(cId).has_value());
    // a was removed while its sizeKnown was being delivered, so that stays its only event.
    EXPECT_EQ(events.kindsOf(a), std::vector<Kind>{Kind::sizeKnown});
    EXPECT_EQ(events.eventsOf(bId).back().bytes, 300000);
    EXPECT_TRUE(readWholeFile(dir.file("b.png")) == b.body);
}

// Calls on an unknown id do nothing and return empty results. Then 20 downloads stalled at 1000
// bytes show that only 8 connect at once, while the other 12 wait inside the engine without extra
// threads.
TEST_F(EngineConcurrency, DownloadsBeyondTheHostLimitWaitInsideTheEngine) {
    EXPECT_EQ(engine->pause(DownloadId{999}), std::nullopt);
    EXPECT_FALSE(engine->resume(DownloadId{999}));
    engine->remove(DownloadId{999});
    EXPECT_TRUE(engine->poll().empty());
    // The threads name themselves as they begin.
    ASSERT_TRUE(engineWaitUntil([] { return engineThreadCount() == 2; }));

    constexpr int count = 20;
    std::vector<DownloadId> ids;
    for (int i = 0; i < count; ++i) {
        FaultFile file = servedFile(20000, 10 + i);
        file.stallAt = 1000;
        const std::string path = "/t" + std::to_string(i) + ".png";
        server.add(path, file);
        ids.push_back(start(path, path.substr(1)));
    }
    // 8 is the per-host connection limit this test expects of the fixture's engine.
    ASSERT_TRUE(engineWaitUntil([&] { return server.openConnections() == 8; }));
    ASSERT_TRUE(engineWaitUntil([&] {
        const std::vector<DownloadProgress> progress = engine->poll();
        return std::count_if(progress.begin(), progress.end(), [](const DownloadProgress& p) { return p.bytesDone == 1000; }) == 8;
    }));
    // Every download is polled, moving or waiting; the bytes since the last
    // poll start again from 0.
    const std::vector<DownloadProgress> progress = engine->poll();
    EXPECT_EQ(progress.size(), static_cast<std::size_t>(count));
    for (const DownloadProgress& p : progress) {
        EXPECT_EQ(p.bytesSinceLastPoll, 0);
        // Only the 8 connected downloads have a known total of 20000; the 12 still waiting report
        // -1.
        EXPECT_EQ(p.total, p.bytesDone == 1000 ? 20000 : -1);
    }
    EXPECT_EQ(engineThreadCount(), 2);

    // Releasing the stalls lets the 8 finish, each freeing a slot for a waiting one, until all 20
    // end; the server's peak must stay at 8.
    server.releaseStalls();
    for (int i = 0; i < count; ++i) {
        const std::optional<EngineEvent> last = log.waitForEnd(ids[i]);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->kind, Kind::finished);
        EXPECT_TRUE(readWholeFile(dir.file("t" + std::to_string(i) + ".png")) == servedFile(20000, 10 + i).body);
    }
    EXPECT_EQ(server.maxOpenConnections(), 8);
    EXPECT_TRUE(engine->poll().empty());
}

// Closing the program ends it within a second, whatever the server does.
TEST_F(EngineConcurrency, DestructorReturnsAtOnceWhateverTheServerDoes) {
    // Each case leaves connections open or stalled, or requests waiting, then times the destructor
    // and checks that no event follows it.
    struct Case {
        const char* name;
        void (*change)(FaultFile&);
        int downloads;
    };
    const Case cases[] = {
        {"a byte every 20 s", [](FaultFile& f) { f.chunk = 1; f.chunkDelayMs = 20000; }, 1},
        {"no answer", [](FaultFile& f) { f.silent = true; }, 1},
        {"stalled mid-body", [](FaultFile& f) { f.stallAt = 5000; }, 1},
        {"many dripping, more waiting", [](FaultFile& f) { f.chunk = 1; f.chunkDelayMs = 20000; }, 30},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/d" + std::to_string(n++) + ".png";
        FaultFile file = servedFile(20000, 7);
        c.change(file);
        server.add(path, file);
        EngineEventLog events;
        auto local = std::make_unique<DownloadEngine>(events, testPolicy(), fastRetries());
        for (int i = 0; i < c.downloads; ++i) {
            local->start(requestFor(server.url(path), dir.file(path.substr(1) + std::to_string(i))));
        }
        // Only as many requests as the host limit allows reach the server: 1 in the single cases,
        // 8 of the 30 in the last.
        const std::size_t answering = std::min(c.downloads, 8);
        ASSERT_TRUE(engineWaitUntil([&] { return server.requests(path).size() == answering; }));
        // A silent server sends nothing, so the wait for bytes and the temp-file size check both
        // apply only when bytes flow.
        const bool sendsBytes = !file.silent;
        if (sendsBytes) {
            ASSERT_TRUE(engineWaitUntil([&] {
                const std::vector<DownloadProgress> progress = local->poll();
                return std::count_if(progress.begin(), progress.end(),
                                     [](const DownloadProgress& p) { return p.bytesDone > 0; }) ==
                       static_cast<std::ptrdiff_t>(answering);
            }));
        }
        const auto start = steady_clock::now();
        // reset runs the destructor while transfers are still open and downloads still waiting.
        local.reset();
        EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
        // An event already on its way may still be delivered while the engine
        // stops; none once the destructor has returned.
        const std::size_t eventsAfter = events.events().size();
        EXPECT_FALSE(events.waitFor([&](const std::vector<EngineEvent>& all) { return all.size() > eventsAfter; },
                                    milliseconds(50)));
        if (sendsBytes) {
            // Bytes already received stay in the first download's temp file after shutdown.
            EXPECT_GT(std::filesystem::file_size(tmpOf(dir.file(path.substr(1) + "0"))), 0u);
        }
    }
}

// A waiting or paused download is a few hundred bytes and no thread.
TEST_F(EngineConcurrency, WaitingAndPausedDownloadsCostLittle) {
    // 10000 downloads on a silent path: 8 send requests and hang, and the rest wait. The heap is
    // sampled before, while they wait, and after all are paused.
    FaultFile silent;
    silent.silent = true;
    server.add("/silent.png", silent);
    constexpr int count = 10000;
    ASSERT_TRUE(engineWaitUntil([] { return engineThreadCount() == 2; }));
    // uordblks is glibc's count of bytes in allocated blocks, so differences between samples
    // approximate what the engine holds.
    const std::size_t heapBefore = ::mallinfo2().uordblks;
    std::vector<DownloadId> ids;
    ids.reserve(count);
    for (int i = 0; i < count; ++i) ids.push_back(start("/silent.png", "w" + std::to_string(i) + ".png"));
    ASSERT_TRUE(engineWaitUntil([&] { return server.requests("/silent.png").size() == 8; }));
    const std::size_t heapWaiting = ::mallinfo2().uordblks;
    EXPECT_EQ(engineThreadCount(), 2);
    EXPECT_EQ(engine->poll().size(), static_cast<std::size_t>(count));
    // pause must succeed both for downloads waiting in the engine and for the 8 hanging on the
    // server.
    for (const DownloadId id : ids) EXPECT_TRUE(engine->pause(id).has_value());
    runFence();   // every cancel has been taken by the transfer thread
    const std::size_t heapPaused = ::mallinfo2().uordblks;
    EXPECT_TRUE(engine->poll().empty());
    // Sanitizers keep their own heap, out of mallinfo's sight.
    const std::size_t idsBytes = count * sizeof(DownloadId);
    for (const auto& [what, heapAfter] : {std::pair{"bytesPerWaitingDownload", heapWaiting},
                                          std::pair{"bytesPerPausedDownload", heapPaused}}) {
        // Skipping when the heap did not grow past the ids also keeps the unsigned subtraction
        // below from wrapping.
        if (heapAfter <= heapBefore + idsBytes) continue;
        // Example: a growth of 2,080,000 bytes with ids taking 80,000 gives (2,080,000 - 80,000) /
        // 10000 = 200 bytes per download, under the 1024 bound.
        const double perDownload = static_cast<double>(heapAfter - heapBefore - idsBytes) / count;
        EXPECT_LT(perDownload, 1024.0) << what;
        RecordProperty(what, static_cast<int>(perDownload));
    }
}

}  // namespace
}  // namespace pagiro::test
