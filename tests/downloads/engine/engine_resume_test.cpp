/*
 * Tests pausing a download at a server stall and going on from the resume data that the stop
 * returned. pausedRun serves a slow, chunked body that stalls at stallAt, adds the task, waits
 * until exactly stallAt bytes are done, then stops it. Each test then edits the served file or the
 * resume inputs and checks that resumeTask either refuses or finishes with a byte-identical file
 * and the expected requests.
 */
#include "tests/downloads/engine/engine_fixture.h"

namespace pagiro::test {
namespace {

constexpr std::size_t bodySize = 200000;
constexpr std::size_t stallAt = 80000;

class EngineResume : public EngineFixture {
protected:
    // Starts a run of a file that stalls at stallAt and pauses it there.
    Bytes pausedRun(const std::string& path, TaskParam& taskParam, unsigned seed, EngineEventLog& events) {
        FaultFile file;
        file.body = engineTestBody(bodySize, seed);
        file.stallAt = stallAt;
        // Twenty-kilobyte chunks with 20 ms pauses keep the resumed run alive long enough for the
        // checks that follow resume.
        file.chunk = 20000;       // slow enough that the resumed run is still going when looked at
        file.chunkDelayMs = 20;
        server.add(path, file);
        // The local file name is the path without its leading slash.
        taskParam = param(path, path.substr(1), events);
        Bytes resumeData;
        EXPECT_TRUE(addTask(download, taskParam));
        // Exact equality means the run has reached the stall and cannot grow further until the
        // stall is released.
        EXPECT_TRUE(engineWaitUntil([&] { return doneLength(download) == static_cast<std::int64_t>(stallAt); }));
        EXPECT_TRUE(stopTask(download, resumeData, 2));
        return resumeData;
    }
};

struct ServerChange {
    const char* name;
    bool ignoreRange;
    bool newVersion;
};

TEST_F(EngineResume, PausedRunGoesOnToAByteIdenticalFile) {
    const ServerChange changes[] = {
        {"same file", false, false},
        {"server ignores Range", true, false},
        {"file changed meanwhile", false, true},
    };
    unsigned seed = 1;
    for (const ServerChange& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string path = "/p" + std::to_string(seed) + ".png";
        TaskParam taskParam;
        EngineEventLog paused;
        const Bytes resumeData = pausedRun(path, taskParam, seed++, paused);
        ASSERT_FALSE(resumeData.empty());
        // Stopped means released at once; the run's last event reports the bytes done.
        EXPECT_EQ(taskId(download), -1);
        EXPECT_EQ(doneLength(download), 0);
        Bytes untouched{9};
        // A second stop is refused and leaves its out-argument as it was; Bytes{9} acts as a
        // sentinel.
        EXPECT_FALSE(stopTask(download, untouched));
        EXPECT_EQ(untouched, Bytes{9});
        ASSERT_TRUE(paused.waitFor([](const std::vector<RecordedEvent>& events) {
            return !events.empty() && events.back().type == EngineEvent::transferEnded;
        }));
        EXPECT_EQ(paused.events().back().value, static_cast<std::int64_t>(stallAt));

        FaultFile file = server.file(path);   // as slow as before, without the stall
        file.stallAt = std::string::npos;
        // seed was incremented at the pausedRun call, so seed - 1 serves the same body again; 100
        // + seed gives a different one.
        file.body = engineTestBody(bodySize, change.newVersion ? 100 + seed : seed - 1);
        file.ignoreRange = change.ignoreRange;
        if (change.newVersion) file.etag = "\"v2\"";
        server.add(path, file);
        EngineEventLog resumed;
        taskParam.eventCallback = resumed.callback();
        ASSERT_TRUE(resumeTask(download, taskParam, resumeData));
        // While the resumed run holds the task, both another resume and an add are refused.
        EXPECT_FALSE(resumeTask(download, taskParam, resumeData));   // a run is held
        EXPECT_FALSE(addTask(download, taskParam));
        ASSERT_TRUE(resumed.waitForType(EngineEvent::transferEnded));

        EXPECT_EQ(resumed.types(), (std::vector<int>{EngineEvent::sizeKnown, EngineEvent::connectionEnded,
                                                     EngineEvent::transferEnded}));
        EXPECT_EQ(resumed.events().back().value, static_cast<std::int64_t>(bodySize));
        EXPECT_TRUE(readWholeFile(taskParam.localFile) == file.body);
        const SeenRequest last = server.requests(path).back();
        // Even when the server ignores Range or serves a new version, the request names the
        // earlier offset and the earlier validator, and the file still ends byte-identical.
        EXPECT_EQ(last.range, "bytes=" + std::to_string(stallAt) + "-");
        EXPECT_EQ(last.ifRange, "\"v1\"");
        // Waits for the task to be released, so the next case can add its own.
        ASSERT_TRUE(engineWaitUntil([&] { return taskId(download) == -1; }));
    }
}

TEST_F(EngineResume, ResumedRunCountsTheBytesOfTheEarlierOne) {
    TaskParam taskParam;
    const Bytes resumeData = pausedRun("/a.png", taskParam, 5, log);
    server.releaseStalls();
    ASSERT_TRUE(resumeTask(download, taskParam, resumeData));
    // Checked right after resume: progress already counts the bytes of the paused run.
    EXPECT_GE(doneLength(download), static_cast<std::int64_t>(stallAt));
}

TEST_F(EngineResume, BadResumeDataIsRefused) {
    TaskParam taskParam;
    const Bytes good = pausedRun("/a.png", taskParam, 5, log);
    server.releaseStalls();

    // Invalid variants are resume data one byte short, resume data with one bit flipped mid-way,
    // same-length filler, and good data under another local file or URL.
    const Bytes truncated(good.begin(), good.end() - 1);
    Bytes altered = good;
    altered[altered.size() / 2] ^= 1;
    const Bytes foreign(good.size(), 0x5A);
    TaskParam otherFile = taskParam;
    otherFile.localFile += ".other";
    TaskParam otherUrl = taskParam;
    otherUrl.url += "?x";
    EXPECT_FALSE(resumeTask(download, taskParam, Bytes{}));
    EXPECT_FALSE(resumeTask(download, taskParam, truncated));
    EXPECT_FALSE(resumeTask(download, taskParam, altered));
    EXPECT_FALSE(resumeTask(download, taskParam, foreign));
    EXPECT_FALSE(resumeTask(download, otherFile, good));
    EXPECT_FALSE(resumeTask(download, otherUrl, good));
    // No refusal leaves a task held.
    EXPECT_EQ(taskId(download), -1);

    EngineEventLog resumed;
    taskParam.eventCallback = resumed.callback();
    // The good data still resumes after all these refusals and finishes the whole body.
    ASSERT_TRUE(resumeTask(download, taskParam, good));
    ASSERT_TRUE(resumed.waitForType(EngineEvent::transferEnded));
    EXPECT_EQ(resumed.events().back().value, static_cast<std::int64_t>(bodySize));
}

}  // namespace
}  // namespace pagiro::test
