// The files a download owns: one owner per ".tmp", filling in what an earlier
// run left, the final name given without replacing anything, and what pause
// and remove leave behind.

#include "tests/downloads/engine/engine_fixture.h"

namespace pagiro::test {
namespace {

using Kind = EngineEventKind;

class EngineFiles : public EngineFixture {
protected:
    // A file that stalls after `at` bytes until the stalls are released.
    FaultFile stalling(std::size_t size, unsigned seed, std::size_t at) {
        FaultFile file = servedFile(size, seed);
        file.stallAt = at;
        return file;
    }
    std::int64_t bytesDone(DownloadId id) {
        for (const DownloadProgress& progress : engine->poll()) {
            if (progress.id == id) return progress.bytesDone;
        }
        return -1;
    }
};

// Two downloads into one ".tmp" used to leave a tile of mixed bytes marked
// finished. The second start fails, in this engine or another, and never
// changes a byte of the first one's file.
TEST_F(EngineFiles, SecondStartForABusyTargetFailsWithoutTouchingIt) {
    const FaultFile first = stalling(100000, 1, 30000);
    server.add("/first.png", first);
    server.add("/second.png", servedFile(100000, 2));
    const DownloadId owner = start("/first.png", "tile.png");
    ASSERT_TRUE(engineWaitUntil([&] { return bytesDone(owner) == 30000; }));

    const EngineEvent busy = runToEnd("/second.png", "tile.png");
    EXPECT_EQ(busy.failure, (Failure{Cause::fileBusy, {}}));
    EngineEventLog otherLog;
    {
        DownloadEngine other(otherLog, fastRetries());
        const DownloadId id = other.start({server.url("/second.png"), dir.file("tile.png"), {}});
        const std::optional<EngineEvent> otherEnd = otherLog.waitForEnd(id);
        ASSERT_TRUE(otherEnd.has_value());
        EXPECT_EQ(otherEnd->failure, (Failure{Cause::fileBusy, {}}));
    }
    EXPECT_TRUE(server.requests("/second.png").empty());
    EXPECT_TRUE(readWholeFile(tmpOf(dir.file("tile.png"))) == first.body.substr(0, 30000));

    server.releaseStalls();
    const std::optional<EngineEvent> last = log.waitForEnd(owner);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->kind, Kind::finished);
    EXPECT_TRUE(readWholeFile(dir.file("tile.png")) == first.body);
}

// What a run left behind is filled in: the server is asked for the rest only.
TEST_F(EngineFiles, StartFillsInFromTheTmpOnDisk) {
    constexpr std::size_t size = 60000;
    struct Case {
        const char* name;
        std::string onDisk;      // of the body, or garbage
        ResumeState resume;
        bool ignoreRange;
        std::vector<std::string> ranges;   // as the server sees them
    };
    const std::string body = engineTestBody(size, 11);
    const Case cases[] = {
        {"a part", body.substr(0, 25000), {}, false, {"bytes=25000-"}},
        {"a part, server sends the whole file", body.substr(0, 25000), {}, true, {"bytes=25000-"}},
        {"every byte", body, {}, false, {"bytes=60000-"}},
        {"more than the resume state vouches for", body.substr(0, 20000) + std::string(9000, 'x'), {20000, ""},
         false, {"bytes=20000-"}},
        {"longer than the file", body + std::string(100, 'x'), {}, false, {"bytes=60100-", ""}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "fill" + std::to_string(n++) + ".png";
        FaultFile file;
        file.body = body;
        file.ignoreRange = c.ignoreRange;
        server.add("/" + name, file);
        writeWholeFile(tmpOf(dir.file(name)), c.onDisk);

        const EngineEvent last = runToEnd("/" + name, name, c.resume);
        EXPECT_EQ(last.kind, Kind::finished);
        EXPECT_EQ(last.bytes, static_cast<std::int64_t>(size));
        EXPECT_TRUE(readWholeFile(dir.file(name)) == body);
        std::vector<std::string> ranges;
        for (const SeenRequest& request : server.requests("/" + name)) {
            ranges.push_back(request.range);
            EXPECT_EQ(request.ifRange, "");   // no validator was known
        }
        EXPECT_EQ(ranges, c.ranges);
    }
}

// pause() hands out where the file stands and keeps it; a start with that
// state asks for the rest, naming the validator, and ends byte-identical
// whatever the server did meanwhile.
TEST_F(EngineFiles, PauseKeepsTheTmpAndTheNextStartSendsIfRange) {
    constexpr std::size_t size = 200000;
    constexpr std::size_t stallAt = 80000;
    struct Change {
        const char* name;
        bool ignoreRange;
        bool newVersion;
    };
    const Change changes[] = {
        {"same file", false, false},
        {"server ignores Range", true, false},
        {"file changed meanwhile", false, true},
    };
    unsigned seed = 1;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string name = "p" + std::to_string(seed) + ".png";
        FaultFile file = stalling(size, seed, stallAt);
        server.add("/" + name, file);
        const DownloadId first = start("/" + name, name);
        ASSERT_TRUE(engineWaitUntil([&] { return bytesDone(first) == static_cast<std::int64_t>(stallAt); }));
        ASSERT_TRUE(log.waitForKind(first, Kind::sizeKnown).has_value());
        const std::optional<ResumeState> resume = engine->pause(first);
        ASSERT_TRUE(resume.has_value());
        EXPECT_EQ(*resume, (ResumeState{stallAt, "\"v1\""}));
        EXPECT_EQ(engine->pause(first), std::nullopt);
        EXPECT_EQ(bytesDone(first), -1);   // no longer polled
        runFence();
        EXPECT_EQ(log.kindsOf(first), std::vector<Kind>{Kind::sizeKnown});
        EXPECT_TRUE(readWholeFile(tmpOf(dir.file(name))) == file.body.substr(0, stallAt));

        file.stallAt = std::string::npos;
        file.ignoreRange = change.ignoreRange;
        if (change.newVersion) {
            file.body = engineTestBody(size, 100 + seed);
            file.etag = "\"v2\"";
        }
        server.add("/" + name, file);
        const DownloadId second = start("/" + name, name, *resume);
        // Counts the earlier bytes while it runs (-1: it has ended already).
        const std::int64_t early = bytesDone(second);
        if (early != -1) {
            EXPECT_GE(early, static_cast<std::int64_t>(stallAt));
        }
        const std::optional<EngineEvent> last = log.waitForEnd(second);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->kind, Kind::finished);
        EXPECT_TRUE(readWholeFile(dir.file(name)) == file.body);
        const SeenRequest request = server.requests("/" + name).back();
        EXPECT_EQ(request.range, "bytes=" + std::to_string(stallAt) + "-");
        EXPECT_EQ(request.ifRange, "\"v1\"");
        ++seed;
    }
}

// A file that took the final name meanwhile is never replaced.
TEST_F(EngineFiles, FinalNameIsNeverTakenFromAFileThatAppeared) {
    const FaultFile file = stalling(50000, 3, 10000);
    server.add("/a.png", file);
    const DownloadId id = start("/a.png", "a.png");
    ASSERT_TRUE(engineWaitUntil([&] { return bytesDone(id) == 10000; }));
    writeWholeFile(dir.file("a.png"), "someone else's");
    server.releaseStalls();

    const std::optional<EngineEvent> last = log.waitForEnd(id);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->kind, Kind::failed);
    EXPECT_EQ(last->failure.value_or(Failure{Cause::cancelled, {}}).cause, Cause::renameRefused);
    EXPECT_EQ(readWholeFile(dir.file("a.png")), "someone else's");
    EXPECT_TRUE(readWholeFile(tmpOf(dir.file("a.png"))) == file.body);
}

TEST_F(EngineFiles, ExistingTargetFinishesAtOnceWithoutARequest) {
    server.add("/a.png", servedFile(5000, 4));
    writeWholeFile(dir.file("a.png"), "12345");
    const EngineEvent last = runToEnd("/a.png", "a.png");
    EXPECT_EQ(log.kindsOf(last.id), std::vector<Kind>{Kind::finished});
    EXPECT_EQ(last.bytes, 5);
    EXPECT_EQ(readWholeFile(dir.file("a.png")), "12345");
    EXPECT_TRUE(server.requests("/a.png").empty());
    EXPECT_FALSE(std::filesystem::exists(tmpOf(dir.file("a.png"))));
}

// remove() deletes the ".tmp" of a running, a paused and a failed download,
// but never one another download owns now.
TEST_F(EngineFiles, RemoveDeletesTheTmpItOwns) {
    EngineOptions options = fastRetries();
    options.retryCount = 0;
    makeEngine(options);
    server.add("/stall.png", stalling(50000, 5, 10000));
    FaultFile shortBody = servedFile(50000, 6);
    shortBody.shortBody = true;
    server.add("/short.png", shortBody);

    const DownloadId running = start("/stall.png", "running.png");
    const DownloadId paused = start("/stall.png", "paused.png");
    const DownloadId failed = start("/short.png", "failed.png");
    ASSERT_TRUE(engineWaitUntil([&] { return bytesDone(running) == 10000 && bytesDone(paused) == 10000; }));
    ASSERT_TRUE(log.waitForKind(running, Kind::sizeKnown).has_value());
    ASSERT_TRUE(engine->pause(paused).has_value());
    ASSERT_TRUE(log.waitForEnd(failed).has_value());
    for (const char* name : {"running.png", "paused.png", "failed.png"}) {
        EXPECT_TRUE(std::filesystem::exists(tmpOf(dir.file(name)))) << name;
    }
    for (const DownloadId id : {running, paused, failed}) engine->remove(id);
    for (const char* name : {"running.png", "paused.png", "failed.png"}) {
        EXPECT_FALSE(std::filesystem::exists(tmpOf(dir.file(name)))) << name;
    }
    EXPECT_TRUE(engineWaitUntil([&] { return server.openConnections() == 0; }));
    runFence();
    EXPECT_EQ(log.kindsOf(running), std::vector<Kind>{Kind::sizeKnown});

    // A failed download's leftover belongs to whoever owns the target now.
    FaultFile silent;
    silent.silent = true;
    server.add("/silent.png", silent);
    const DownloadId again = start("/short.png", "again.png");
    ASSERT_TRUE(log.waitForEnd(again).has_value());
    const DownloadId owner = start("/silent.png", "again.png");
    engine->remove(again);
    EXPECT_TRUE(std::filesystem::exists(tmpOf(dir.file("again.png"))));
    engine->remove(owner);
    EXPECT_FALSE(std::filesystem::exists(tmpOf(dir.file("again.png"))));
}

}  // namespace
}  // namespace pagiro::test
