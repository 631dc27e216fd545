// 2,000 downloads against a "GUI" thread that works the way the program does:
// each event is handed over to it, and meanwhile it pauses, resumes and
// removes downloads at random and now and then stays busy. The engine's
// thread waits for each hand-over here, which is harder on it than the
// program's hand-over without waiting. Run under ThreadSanitizer and
// AddressSanitizer, this is the proof of no race, no deadlock and no use after
// free; every download that was not removed must end finished, byte for byte.

#include <condition_variable>
#include <deque>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "tests/downloads/engine/engine_fixture.h"

namespace pagiro::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int taskCount = 2000;
constexpr int fileCount = 40;
constexpr int randomCommands = 3000;

// The engine's thread queues an event and waits until the "GUI" thread has
// handled it, or until the GUI closes.
class HandOverListener final : public EngineListener {
public:
    void onEngineEvent(const EngineEvent& event) override {
        std::unique_lock lock(mutex_);
        pending_.push_back(event);
        const std::uint64_t mine = ++posted_;
        postedChanged_.notify_one();
        handledChanged_.wait(lock, [&] { return handled_ >= mine || closed_; });
    }
    // On the GUI thread: the next event, waiting at most `wait` for one.
    std::optional<EngineEvent> take(milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (!postedChanged_.wait_for(lock, wait, [&] { return !pending_.empty(); })) return std::nullopt;
        const EngineEvent event = pending_.front();
        pending_.pop_front();
        return event;
    }
    void handled() {
        {
            const std::lock_guard lock(mutex_);
            ++handled_;
        }
        handledChanged_.notify_one();
    }
    void close() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        handledChanged_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable postedChanged_;
    std::condition_variable handledChanged_;
    std::deque<EngineEvent> pending_;
    std::uint64_t posted_ = 0;
    std::uint64_t handled_ = 0;
    bool closed_ = false;
};

enum class State { running, paused, finished, failed, removed };

struct StressTask {
    DownloadId download;
    std::filesystem::path target;
    int file = 0;
    State state = State::running;
};

FaultFile stressFile(int index) {
    FaultFile file = servedFile(2000 + static_cast<std::size_t>(index) * 997, 1000 + index);
    if (index % 4 == 0) {  // slow enough for pauses to land in the middle
        file.chunk = 4096;
        file.chunkDelayMs = 3;
    }
    if (index == 5) file.dropFirst = 3;
    if (index == 7) file.failFirst = 2;
    if (index == 9) file.ignoreRange = true;
    return file;
}

TEST(EngineStress, RandomPauseStartRemoveUnderABusyGuiThread) {
    EngineFaultServer server;
    EngineScratchDir dir;
    HandOverListener listener;
    std::vector<std::string> bodies;
    for (int i = 0; i < fileCount; ++i) {
        FaultFile file = stressFile(i);
        bodies.push_back(file.body);
        server.add("/s" + std::to_string(i) + ".png", std::move(file));
    }
    EngineOptions options;
    options.retryWait = milliseconds(5);
    options.retryCount = 5;
    DownloadEngine engine(listener, {}, options);

    std::vector<StressTask> tasks(taskCount);
    std::unordered_map<std::uint64_t, int> taskOf;   // as the program matches: by the download's id
    auto launch = [&](int i) {
        StressTask& task = tasks[i];
        if (task.download.value == 0) {
            task.download = engine.start(requestFor(server.url("/s" + std::to_string(task.file) + ".png"), task.target));
            taskOf[task.download.value] = i;
        } else {
            EXPECT_TRUE(engine.resume(task.download)) << "task " << i;
        }
        task.state = State::running;
    };
    for (int i = 0; i < taskCount; ++i) {
        tasks[i].file = i % fileCount;
        tasks[i].target = dir.file(std::to_string(i) + ".png");
        launch(i);
    }

    std::mt19937 random(20240601);
    std::set<std::uint64_t> ended;
    int afterEnd = 0;
    auto handle = [&](const EngineEvent& event) {
        if (ended.count(event.id.value) != 0) ++afterEnd;   // nothing follows a download's last event
        if (isEnd(event)) ended.insert(event.id.value);
        const auto found = taskOf.find(event.id.value);
        if (found == taskOf.end()) return;   // removed since
        StressTask& task = tasks[found->second];
        if (event.kind == EngineEventKind::finished) task.state = State::finished;
        if (event.kind == EngineEventKind::failed) task.state = State::failed;
        if (isEnd(event)) taskOf.erase(found);
        if (random() % 300 == 0) std::this_thread::sleep_for(milliseconds(30));   // the GUI is busy
    };
    auto command = [&] {
        const int i = static_cast<int>(random() % taskCount);
        StressTask& task = tasks[i];
        if (task.state == State::removed) return;
        if (random() % 25 == 0) {
            engine.remove(task.download);
            taskOf.erase(task.download.value);
            task.state = State::removed;
        } else if (task.state == State::running) {
            if (engine.pause(task.download)) task.state = State::paused;
        } else if (task.state == State::paused) {
            launch(i);
        }
    };
    auto settled = [&] {
        return std::all_of(tasks.begin(), tasks.end(), [](const StressTask& task) {
            return task.state == State::finished || task.state == State::removed || task.state == State::failed;
        });
    };

    const auto deadline = steady_clock::now() + std::chrono::seconds(240);
    for (int done = 0; done < randomCommands && steady_clock::now() < deadline; ++done) {
        if (const auto event = listener.take(milliseconds(1))) {
            handle(*event);
            listener.handled();
        }
        command();
    }
    for (int i = 0; i < taskCount; ++i) {
        if (tasks[i].state == State::paused) launch(i);
    }
    while (!settled() && steady_clock::now() < deadline) {
        if (const auto event = listener.take(milliseconds(50))) {
            handle(*event);
            listener.handled();
        }
    }
    listener.close();

    EXPECT_TRUE(settled());
    EXPECT_EQ(afterEnd, 0);
    int removed = 0;
    for (int i = 0; i < taskCount; ++i) {
        const StressTask& task = tasks[i];
        if (task.state == State::removed) {
            ++removed;
            EXPECT_FALSE(std::filesystem::exists(tmpOf(task.target))) << "task " << i;
            continue;
        }
        ASSERT_EQ(task.state, State::finished) << "task " << i;
        ASSERT_TRUE(readWholeFile(task.target) == bodies[task.file]) << "task " << i;
    }
    EXPECT_GT(removed, 0);
    EXPECT_LT(removed, taskCount / 4);
}

}  // namespace
}  // namespace pagiro::test
