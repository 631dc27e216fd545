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
        DownloadEngine other(otherLog, testPolicy(), fastRetries());
        const DownloadId id = other.start(requestFor(server.url("/second.png"), dir.file("tile.png")));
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

// What a run left behind is filled in, but only as far as the validator kept
// beside it vouches for: the server is asked for the rest with If-Range, so a
// file that changed meanwhile comes whole instead of spliced. A ".tmp" whose
// validator is unknown starts again from 0.
TEST_F(EngineFiles, StartFillsInFromTheTmpOnlyWithItsValidator) {
    constexpr std::size_t size = 60000;
    struct Case {
        const char* name;
        std::string onDisk;                     // of the body, or garbage
        std::optional<std::string> validator;   // in the validator file
        std::vector<std::string> ranges;        // as the server sees them
        std::string ifRange;                    // of the first request
    };
    const std::string body = engineTestBody(size, 11);
    const std::string earlier = engineTestBody(size, 12);   // the site's file before it changed
    const Case cases[] = {
        {"a part", body.substr(0, 25000), "\"v1\"", {"bytes=25000-"}, "\"v1\""},
        {"a part of an earlier version", earlier.substr(0, 25000), "\"v0\"", {"bytes=25000-"}, "\"v0\""},
        {"a part without its validator", earlier.substr(0, 25000), std::nullopt, {""}, ""},
        {"a validator that is no header value", earlier.substr(0, 25000), "\"v0\"\r\nX-Injected: 1", {""}, ""},
        {"every byte", body, "\"v1\"", {"bytes=60000-"}, "\"v1\""},
        {"longer than the file", body + std::string(100, 'x'), "\"v1\"", {"bytes=60100-", ""}, "\"v1\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "fill" + std::to_string(n++) + ".png";
        const std::filesystem::path target = dir.file(name);
        FaultFile file;
        file.body = body;
        server.add("/" + name, file);
        writeWholeFile(tmpOf(target), c.onDisk);
        if (c.validator) writeWholeFile(validatorOf(target), *c.validator);

        const EngineEvent last = runToEnd("/" + name, name);
        EXPECT_EQ(last.kind, Kind::finished);
        EXPECT_EQ(last.bytes, static_cast<std::int64_t>(size));
        EXPECT_TRUE(readWholeFile(target) == body);
        const std::vector<SeenRequest> requests = server.requests("/" + name);
        std::vector<std::string> ranges;
        for (const SeenRequest& request : requests) ranges.push_back(request.range);
        EXPECT_EQ(ranges, c.ranges);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().ifRange, c.ifRange);
        EXPECT_FALSE(std::filesystem::exists(tmpOf(target)));
        EXPECT_FALSE(std::filesystem::exists(validatorOf(target)));
    }
}

// A server that ignores If-Range answers 206 with the rest of its new file:
// appended, the tile used to be saved half old, half new, and counted as
// done. The rest is taken only under the very validator that was sent (a
// strong one, byte-equal); otherwise the tile is fetched whole from 0, and
// that costs no retry: with none allowed it still ends saved.
TEST_F(EngineFiles, RestIsAppendedOnlyUnderTheValidatorItWasAskedFor) {
    EngineOptions options = fastRetries();
    options.retryCount = 0;
    makeEngine(options);
    constexpr std::size_t size = 60000;
    const std::string body = engineTestBody(size, 21);
    const std::string earlier = engineTestBody(size, 22);
    struct Case {
        const char* name;
        std::string kept;   // the validator file beside the earlier bytes
        std::string etag;   // what the server answers with; empty: no ETag
    };
    const Case cases[] = {
        {"another ETag", "\"v0\"", "\"v1\""},
        {"no ETag", "\"v0\"", ""},
        {"the same ETag, but weak", "W/\"v0\"", "W/\"v0\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "changed" + std::to_string(n++) + ".png";
        const std::filesystem::path target = dir.file(name);
        FaultFile file;
        file.body = body;
        file.etag = c.etag;
        file.ignoreIfRange = true;
        server.add("/" + name, file);
        writeWholeFile(tmpOf(target), earlier.substr(0, 25000));
        writeWholeFile(validatorOf(target), c.kept);

        const EngineEvent last = runToEnd("/" + name, name);
        EXPECT_EQ(last.kind, Kind::finished);
        EXPECT_TRUE(readWholeFile(target) == body);
        std::vector<std::string> ranges;
        for (const SeenRequest& request : server.requests("/" + name)) ranges.push_back(request.range);
        EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=25000-", ""}));
        EXPECT_FALSE(std::filesystem::exists(tmpOf(target)));
        EXPECT_FALSE(std::filesystem::exists(validatorOf(target)));
    }
}

// pause() keeps the download and its ".tmp"; resume() goes on under the same
// id from the bytes the pause counted, naming the validator, and ends
// byte-identical whatever the server or the disk did meanwhile.
TEST_F(EngineFiles, PauseKeepsTheTmpAndResumeGoesOnUnderTheSameId) {
    constexpr std::size_t size = 200000;
    constexpr std::int64_t stallAt = 80000;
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
        const std::filesystem::path tmp = tmpOf(dir.file(name));
        FaultFile file = stalling(size, seed, stallAt);
        server.add("/" + name, file);
        const DownloadId id = start("/" + name, name);
        ASSERT_TRUE(engineWaitUntil([&] { return bytesDone(id) == stallAt; }));
        ASSERT_TRUE(log.waitForKind(id, Kind::sizeKnown).has_value());
        EXPECT_EQ(engine->pause(id), std::optional<std::int64_t>(stallAt));
        EXPECT_EQ(engine->pause(id), std::nullopt);
        EXPECT_EQ(bytesDone(id), -1);   // no longer polled
        runFence();
        EXPECT_EQ(log.kindsOf(id), std::vector<Kind>{Kind::sizeKnown});
        EXPECT_TRUE(readWholeFile(tmp) == file.body.substr(0, stallAt));
        EXPECT_EQ(readWholeFile(validatorOf(dir.file(name))), "\"v1\"");
        // Bytes the pause did not count are not trusted.
        writeWholeFile(tmp, file.body.substr(0, stallAt) + std::string(5000, 'x'));

        file.stallAt = std::string::npos;
        file.ignoreRange = change.ignoreRange;
        if (change.newVersion) {
            file.body = engineTestBody(size, 100 + seed);
            file.etag = "\"v2\"";
        }
        server.add("/" + name, file);
        ASSERT_TRUE(engine->resume(id));
        // Counts the earlier bytes while it runs (-1: it has ended already;
        // a whole new body starts again from 0).
        const std::int64_t early = bytesDone(id);
        if (early != -1 && !change.ignoreRange && !change.newVersion) {
            EXPECT_GE(early, stallAt);
        }
        const EngineEvent last = endOf(id);
        EXPECT_EQ(last.kind, Kind::finished);
        EXPECT_EQ(log.kindsOf(id), (std::vector<Kind>{Kind::sizeKnown, Kind::sizeKnown, Kind::finished}));
        EXPECT_TRUE(readWholeFile(dir.file(name)) == file.body);
        const SeenRequest request = server.requests("/" + name).back();
        EXPECT_EQ(request.range, "bytes=" + std::to_string(stallAt) + "-");
        EXPECT_EQ(request.ifRange, "\"v1\"");
        // Finished: forgotten, so nothing resumes it and removing it deletes nothing.
        EXPECT_FALSE(engine->resume(id));
        engine->remove(id);
        EXPECT_TRUE(std::filesystem::exists(dir.file(name)));
        ++seed;
    }
}

// Closing the engine mid-download keeps the validator beside the bytes, so
// the next engine goes on from them.
TEST_F(EngineFiles, NextRunGoesOnFromWhatAClosedEngineLeft) {
    const FaultFile file = stalling(100000, 13, 40000);
    server.add("/a.png", file);
    const DownloadId id = start("/a.png", "a.png");
    ASSERT_TRUE(engineWaitUntil([&] { return bytesDone(id) == 40000; }));
    makeEngine();
    EXPECT_EQ(readWholeFile(validatorOf(dir.file("a.png"))), "\"v1\"");

    const EngineEvent last = runToEnd("/a.png", "a.png");
    EXPECT_EQ(last.kind, Kind::finished);
    EXPECT_TRUE(readWholeFile(dir.file("a.png")) == file.body);
    EXPECT_EQ(server.requests("/a.png").back().range, "bytes=40000-");
    EXPECT_EQ(server.requests("/a.png").back().ifRange, "\"v1\"");
    EXPECT_FALSE(std::filesystem::exists(validatorOf(dir.file("a.png"))));
}

// A failed download stays: resume() goes on from its bytes under its id.
TEST_F(EngineFiles, FailedDownloadResumesFromItsBytes) {
    EngineOptions options = fastRetries();
    options.retryCount = 0;
    makeEngine(options);
    FaultFile file = servedFile(50000, 9);
    file.shortBody = true;
    server.add("/a.png", file);
    const DownloadId id = start("/a.png", "a.png");
    const EngineEvent failed = endOf(id);
    ASSERT_EQ(failed.failure, (Failure{Cause::shortBody, {}}));
    EXPECT_EQ(failed.bytes, 25000);
    EXPECT_EQ(engine->pause(id), std::nullopt);

    file.shortBody = false;
    server.add("/a.png", file);
    ASSERT_TRUE(engine->resume(id));
    const std::optional<EngineEvent> last = log.waitForEnd(id, 2);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->kind, Kind::finished);
    EXPECT_EQ(log.kindsOf(id), (std::vector<Kind>{Kind::sizeKnown, Kind::failed, Kind::sizeKnown, Kind::finished}));
    EXPECT_TRUE(readWholeFile(dir.file("a.png")) == file.body);
    EXPECT_EQ(server.requests("/a.png").back().range, "bytes=25000-");
    EXPECT_EQ(server.requests("/a.png").back().ifRange, "\"v1\"");
}

// A ".tmp" that is a symlink is never followed: the file it points at, which
// may lie outside the save folder, keeps every byte, and nothing is asked of
// the server.
TEST_F(EngineFiles, SymlinkedTmpIsRefusedAndItsTargetUntouched) {
    EngineScratchDir elsewhere;
    const std::filesystem::path victim = elsewhere.file("victim");
    writeWholeFile(victim, "precious");
    server.add("/x.png", servedFile(20000, 8));
    std::filesystem::create_symlink(victim, tmpOf(dir.file("x.png")));

    const EngineEvent last = runToEnd("/x.png", "x.png");
    EXPECT_EQ(last.kind, Kind::failed);
    EXPECT_EQ(last.failure.value_or(Failure{Cause::cancelled, {}}).cause, Cause::outsideSaveFolder);
    EXPECT_TRUE(readWholeFile(victim) == "precious");
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
    EXPECT_TRUE(std::filesystem::is_symlink(tmpOf(dir.file("x.png"))));
    EXPECT_TRUE(server.requests("/x.png").empty());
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
// but never one another download owns.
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
        EXPECT_FALSE(std::filesystem::exists(validatorOf(dir.file(name)))) << name;
    }
    for (const DownloadId id : {running, paused, failed}) EXPECT_FALSE(engine->resume(id));
    EXPECT_TRUE(engineWaitUntil([&] { return server.openConnections() == 0; }));
    runFence();
    EXPECT_EQ(log.kindsOf(running), std::vector<Kind>{Kind::sizeKnown});

    // A failed download keeps its ".tmp" for resume(): a second download of
    // it is busy, and removing that one leaves the file alone.
    const DownloadId owner = start("/short.png", "again.png");
    ASSERT_TRUE(log.waitForEnd(owner).has_value());
    const EngineEvent busy = runToEnd("/short.png", "again.png");
    EXPECT_EQ(busy.failure, (Failure{Cause::fileBusy, {}}));
    engine->remove(busy.id);
    EXPECT_TRUE(std::filesystem::exists(tmpOf(dir.file("again.png"))));
    engine->remove(owner);
    EXPECT_FALSE(std::filesystem::exists(tmpOf(dir.file("again.png"))));
}

}  // namespace
}  // namespace pagiro::test
