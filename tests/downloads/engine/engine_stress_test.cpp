// 2,000 transfers against a "GUI" thread that works the way the program does:
// each event is handed over to it and the engine's thread waits until it has
// been handled; meanwhile the same thread stops, resumes and destroys tasks at
// random and now and then stays busy. Run under ThreadSanitizer and
// AddressSanitizer, this is the proof of no race, no deadlock and no use after
// free; every task that was not destroyed must end finished, byte for byte.

#include <random>
#include <set>
#include <thread>

#include "support/event_hand_over.h"
#include "tests/downloads/engine/engine_fixture.h"

namespace pagiro::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int taskCount = 2000;
constexpr int fileCount = 40;
constexpr int randomCommands = 3000;

using Handover = EventHandOver<RecordedEvent>;

enum class State { running, paused, finished, failed, destroyed };

struct StressTask {
    std::unique_ptr<Download> download;
    TaskParam param;
    Bytes resumeData;
    int file = 0;
    State state = State::running;
    std::int64_t total = -1;
};

FaultFile stressFile(int index) {
    FaultFile file;
    file.body = engineTestBody(2000 + static_cast<std::size_t>(index) * 997, 1000 + index);
    if (index % 4 == 0) {          // slow enough for stops to land in the middle
        file.chunk = 4096;
        file.chunkDelayMs = 3;
    }
    if (index == 5) file.dropFirst = 3;
    if (index == 7) file.failFirst = 2;
    if (index == 9) file.ignoreRange = true;
    return file;
}

TEST(EngineStress, RandomStopResumeDestroyUnderABusyGuiThread) {
    EngineFaultServer server;
    EngineScratchDir dir;
    Handover handover;
    std::vector<std::string> bodies;
    for (int i = 0; i < fileCount; ++i) {
        FaultFile file = stressFile(i);
        bodies.push_back(file.body);
        server.add("/s" + std::to_string(i) + ".png", std::move(file));
    }

    DownloadEngine engine;
    engine.setNetworkOptions(0, 5, 5);
    std::vector<StressTask> tasks(taskCount);
    const EngineEventCallback callback = [&handover](int type, int, std::int64_t value, std::int64_t, int id) {
        handover.deliver({type, value, id});
        return 0;
    };
    for (int i = 0; i < taskCount; ++i) {
        StressTask& task = tasks[i];
        task.file = i % fileCount;
        task.download = std::make_unique<Download>(engine);
        task.param.mode = TaskParam::modeDownload;
        task.param.url = server.url("/s" + std::to_string(task.file) + ".png");
        task.param.localFile = dir.file(std::to_string(i) + ".png.tmp");
        task.param.eventCallback = callback;
        ASSERT_TRUE(addTask(*task.download, task.param));
    }

    std::mt19937 random(20240601);
    std::set<int> endedRuns;
    int outOfOrder = 0;
    auto handle = [&](const RecordedEvent& event) {
        if (endedRuns.count(event.taskId) != 0) ++outOfOrder;   // nothing follows transferEnded
        if (event.type == EngineEvent::transferEnded) endedRuns.insert(event.taskId);
        for (StressTask& task : tasks) {   // matched the way the program matches: through taskId
            if (!task.download || taskId(*task.download) != event.taskId) continue;
            if (event.type == EngineEvent::sizeKnown) task.total = event.value;
            if (event.type == EngineEvent::connectionFailed) task.state = State::failed;
            if (event.type == EngineEvent::transferEnded && task.state == State::running && event.value == task.total) {
                task.state = State::finished;
            }
            break;
        }
        if (random() % 300 == 0) std::this_thread::sleep_for(milliseconds(30));   // the GUI is busy
    };
    auto command = [&] {
        StressTask& task = tasks[random() % taskCount];
        if (!task.download) return;
        if (random() % 25 == 0) {
            task.download.reset();   // deleting a task destroys its Download
            task.state = State::destroyed;
        } else if (task.state == State::running) {
            if (stopTask(*task.download, task.resumeData, 2)) task.state = State::paused;
        } else if (task.state == State::paused) {
            if (resumeTask(*task.download, task.param, task.resumeData)) {
                task.state = State::running;
                task.resumeData.clear();
            }
        }
    };
    auto settled = [&] {
        return std::all_of(tasks.begin(), tasks.end(), [](const StressTask& task) {
            return task.state == State::finished || task.state == State::destroyed || task.state == State::failed;
        });
    };

    const auto deadline = steady_clock::now() + std::chrono::seconds(240);
    for (int done = 0; done < randomCommands && steady_clock::now() < deadline; ++done) {
        if (const auto event = handover.take(milliseconds(1))) {
            handle(*event);
            handover.handled();
        }
        command();
    }
    for (StressTask& task : tasks) {
        if (task.state == State::paused) {
            ASSERT_TRUE(resumeTask(*task.download, task.param, task.resumeData));
            task.state = State::running;
        }
    }
    while (!settled() && steady_clock::now() < deadline) {
        if (const auto event = handover.take(milliseconds(50))) {
            handle(*event);
            handover.handled();
        }
    }
    handover.close();

    EXPECT_TRUE(settled());
    EXPECT_EQ(outOfOrder, 0);
    int destroyed = 0;
    for (int i = 0; i < taskCount; ++i) {
        const StressTask& task = tasks[i];
        if (task.state == State::destroyed) {
            ++destroyed;
            continue;
        }
        ASSERT_EQ(task.state, State::finished) << "task " << i;
        ASSERT_TRUE(readWholeFile(task.param.localFile) == bodies[task.file]) << "task " << i;
    }
    EXPECT_GT(destroyed, 0);
    EXPECT_LT(destroyed, taskCount / 4);
}

}  // namespace
}  // namespace pagiro::test
