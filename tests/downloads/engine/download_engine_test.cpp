/*
 * Runs single downloads through the engine against a server whose faults are set per file, and
 * checks the event types, the bytes written and the state the Download handle falls back to.
 * serverCases pairs each fault with the event sequence it must produce and whether the body must
 * arrive whole. The first test runs those cases in list order on /f0.png, /f1.png and so on, so
 * the checks after its loop on /f4.png and /f1.png refer to the dropped-mid-body and missing
 * cases. Other tests cover an existing local file, an unwritable path, a receive timeout, a speed
 * limit and calls made with no transfer.
 */
#include <algorithm>
#include <fstream>

#include "tests/downloads/engine/engine_fixture.h"

namespace pagiro::test {
namespace {

// Body length for every server case. The dropped case's retry is expected to resume at half of it,
// 50000.
constexpr std::size_t bodySize = 100000;
constexpr int sizeKnown = EngineEvent::sizeKnown;
constexpr int transferEnded = EngineEvent::transferEnded;
constexpr int nextRange = EngineEvent::nextRange;
constexpr int connectionEnded = EngineEvent::connectionEnded;
constexpr int connectionFailed = EngineEvent::connectionFailed;

struct ServerCase {
    const char* name;
    FaultFile file;
    std::vector<int> events;
    bool complete;
};

// Gives each case a fresh 100000-byte body seeded with 7, then lets change add its fault, so a
// case differs from "good" only in what change sets.
FaultFile with(void (*change)(FaultFile&)) {
    FaultFile file;
    file.body = engineTestBody(bodySize, 7);
    change(file);
    return file;
}

std::vector<ServerCase> serverCases() {
    return {
        {"good", with([](FaultFile&) {}), {sizeKnown, connectionEnded, transferEnded}, true},
        {"missing", with([](FaultFile& f) { f.status = 404; }), {connectionFailed, transferEnded}, false},
        {"error then good", with([](FaultFile& f) { f.failFirst = 1; }),
         {connectionEnded, nextRange, sizeKnown, connectionEnded, transferEnded}, true},
        {"error always", with([](FaultFile& f) { f.failFirst = 100; f.failStatus = 503; }),
         {connectionEnded, nextRange, connectionEnded, nextRange, connectionEnded, nextRange, connectionFailed,
          transferEnded},
         false},
        {"dropped mid-body", with([](FaultFile& f) { f.dropFirst = 1; }),
         {sizeKnown, connectionEnded, nextRange, connectionEnded, transferEnded}, true},
        {"dropped, then range ignored", with([](FaultFile& f) { f.dropFirst = 1; f.ignoreRange = true; }),
         {sizeKnown, connectionEnded, nextRange, connectionEnded, transferEnded}, true},
        {"short body always", with([](FaultFile& f) { f.shortBody = true; }),
         {sizeKnown, connectionEnded, nextRange, connectionEnded, nextRange, connectionEnded, nextRange,
          connectionFailed, transferEnded},
         false},
        {"no length", with([](FaultFile& f) { f.noLength = true; }), {sizeKnown, connectionEnded, transferEnded},
         true},
    };
}

class EngineTransfer : public EngineFixture {};

TEST_F(EngineTransfer, EventsFileAndRetriesFollowTheServer) {
    int n = 0;
    for (const ServerCase& c : serverCases()) {
        SCOPED_TRACE(c.name);
        EngineEventLog events;
        // n follows serverCases order, so the fifth case, "dropped mid-body", gets /f4.png, which
        // the range checks after the loop read.
        const std::string path = "/f" + std::to_string(n++) + ".png";
        server.add(path, c.file);
        Download one(engine);
        const TaskParam taskParam = param(path, path.substr(1), events);
        ASSERT_TRUE(addTask(one, taskParam));
        ASSERT_TRUE(events.waitForType(transferEnded));

        EXPECT_EQ(events.types(), c.events);
        const std::vector<RecordedEvent> seen = events.events();
        const int id = seen.front().taskId;
        EXPECT_GT(id, 0);
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](const RecordedEvent& e) { return e.taskId == id; }));
        const std::string written = readWholeFile(taskParam.localFile);
        if (c.complete) {
            // In a complete run, transferEnded carries the full length. sizeKnown is usually
            // first, but in "error then good" connectionEnded and nextRange come before it, which
            // is why seen[2] is read there.
            EXPECT_EQ(seen.back().value, static_cast<std::int64_t>(bodySize));
            EXPECT_EQ(seen.front().type == sizeKnown ? seen.front().value : seen[2].value,
                      static_cast<std::int64_t>(bodySize));
            EXPECT_TRUE(written == c.file.body);
        } else {
            EXPECT_LT(seen.back().value, static_cast<std::int64_t>(bodySize));
            EXPECT_NE(written, c.file.body);
        }
        // Once transferEnded arrives, the handle must return to no task (id -1) with done length
        // and speed at 0, like a handle that never started.
        EXPECT_TRUE(engineWaitUntil([&] { return taskId(one) == -1; }));
        EXPECT_EQ(doneLength(one), 0);
        EXPECT_EQ(speed(one), 0);
    }
    // A retry continues where the dropped connection stopped.
    const std::vector<SeenRequest> dropped = server.requests("/f4.png");
    ASSERT_EQ(dropped.size(), 2u);
    // The connection drops at half the body, so the retry asks for bytes=50000- and sends If-Range
    // with the quoted validator.
    EXPECT_EQ(dropped[1].range, "bytes=" + std::to_string(bodySize / 2) + "-");
    EXPECT_EQ(dropped[1].ifRange, "\"v1\"");
    EXPECT_EQ(server.requests("/f1.png").size(), 1u);   // a 404 is not retried
}

TEST_F(EngineTransfer, ExistingFileIsAnnouncedAndWrittenAnew) {
    FaultFile file;
    file.body = engineTestBody(5000, 3);
    server.add("/a.png", file);
    // The 9000-byte file written beforehand is longer than the 5000-byte body. The equality check
    // therefore shows the file was rewritten from empty rather than overwritten in place;
    // fileExists is announced first.
    const TaskParam taskParam = param("/a.png", "a.png.tmp");
    {
        std::ofstream old(taskParam.localFile, std::ios::binary);
        old << engineTestBody(9000, 4);
    }
    ASSERT_TRUE(runToEnd(taskParam));
    EXPECT_EQ(log.types(), (std::vector<int>{EngineEvent::fileExists, sizeKnown, connectionEnded, transferEnded}));
    EXPECT_TRUE(readWholeFile(taskParam.localFile) == file.body);
}

TEST_F(EngineTransfer, UnwritableFileFailsTheRun) {
    FaultFile file;
    file.body = "abc";
    server.add("/a.png", file);
    TaskParam taskParam = param("/a.png", "a.png");
    // A directory that does not exist makes the file unwritable. The run ends in connectionFailed,
    // with no sizeKnown before it.
    taskParam.localFile = dir.file("missing-dir/a.png");
    ASSERT_TRUE(runToEnd(taskParam));
    EXPECT_EQ(log.types(), (std::vector<int>{connectionFailed, transferEnded}));
}

TEST_F(EngineTransfer, SilentServerHitsTheReceiveTimeout) {
    engine.setNetworkOptions(0, 20, -1);
    FaultFile file;
    file.body = engineTestBody(5000, 3);
    // The server stops after 100 bytes. With receiveTimeout 1000 the connection fails, and the
    // last event's value is the 100 bytes received.
    file.stallAt = 100;
    server.add("/a.png", file);
    TaskParam taskParam = param("/a.png", "a.png");
    taskParam.receiveTimeout = 1000;
    ASSERT_TRUE(runToEnd(taskParam));
    EXPECT_EQ(log.types(), (std::vector<int>{sizeKnown, connectionFailed, transferEnded}));
    EXPECT_EQ(log.events().back().value, 100);
}

TEST_F(EngineTransfer, SpeedLimitHoldsTheRateDown) {
    FaultFile file;
    file.body = engineTestBody(400000, 3);
    server.add("/a.png", file);
    TaskParam taskParam = param("/a.png", "a.png");
    // 400000 bytes at a limit of 200000 per second take at least a second if the limit holds,
    // hence the 1000 ms lower bound below.
    taskParam.speedLimit = 200000;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(runToEnd(taskParam));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(readWholeFile(taskParam.localFile) == file.body);
}

TEST_F(EngineTransfer, CallsWithoutATransferAreNeutral) {
    Bytes resumeData{1, 2, 3};
    // Without a transfer, stopTask returns false and leaves resumeData as it was.
    EXPECT_FALSE(stopTask(download, resumeData));
    EXPECT_EQ(resumeData, (Bytes{1, 2, 3}));
    EXPECT_EQ(taskId(download), -1);
    EXPECT_EQ(doneLength(download), 0);
    EXPECT_EQ(speed(download), 0);
    destroy(download);

    // A Download constructed with no engine refuses even an empty TaskParam and keeps id -1.
    Download unbound;
    EXPECT_FALSE(addTask(unbound, TaskParam{}));
    EXPECT_EQ(taskId(unbound), -1);
}

}  // namespace
}  // namespace pagiro::test
