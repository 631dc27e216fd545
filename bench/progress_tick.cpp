// The once-a-second progress refresh over 10,000 tasks, beside its peers in
// the same run: the engine's poll over 10,000 downloads that are waiting for
// a connection (what the refresh reads), the refresh of the TaskList from
// those numbers (what it writes), and the bare writes of the same numbers
// into a plain array (what it cannot go below). A frame is 16.7 ms.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/progress_refresh.h"
#include "downloads/engine/download_engine.h"
#include "downloads/task_list.h"

namespace {

using namespace pagiro;

constexpr std::size_t taskCount = 10'000;

// A loopback port that takes connections into its backlog and never answers:
// the engine's 8 connections wait there, the other downloads wait for them.
class SilentListener {
public:
    SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 64);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

struct NoEvents final : EngineListener {
    void onEngineEvent(const EngineEvent&) override {}
};

std::vector<Task> tasksWithDownloads() {
    std::vector<Task> tasks(taskCount);
    for (std::size_t i = 0; i < taskCount; ++i) {
        tasks[i].name = std::to_string(i) + ".png";
        tasks[i].target = "/nowhere/" + tasks[i].name;
        tasks[i].state = TaskState::running;
        tasks[i].download = DownloadId{i + 1};
    }
    return tasks;
}

std::vector<DownloadProgress> progressOfAll() {
    std::vector<DownloadProgress> progress(taskCount);
    for (std::size_t i = 0; i < taskCount; ++i) {
        progress[i] = DownloadProgress{DownloadId{i + 1}, 4096, 1 << 20, 2048};
    }
    return progress;
}

void BM_RefreshTaskList(benchmark::State& state) {
    TaskList tasks;
    tasks.add(tasksWithDownloads());
    const std::vector<DownloadProgress> progress = progressOfAll();
    for (auto _ : state) {
        refreshProgress(tasks, progress);
        benchmark::DoNotOptimize(tasks.at(taskCount - 1).elapsedSeconds);
    }
}
BENCHMARK(BM_RefreshTaskList)->Unit(benchmark::kMillisecond);

void BM_BareWrites(benchmark::State& state) {
    std::vector<Task> tasks = tasksWithDownloads();
    const std::vector<DownloadProgress> progress = progressOfAll();
    for (auto _ : state) {
        for (std::size_t i = 0; i < taskCount; ++i) {
            tasks[i].bytesDone = progress[i].bytesDone;
            tasks[i].total = progress[i].total;
            tasks[i].speed = progress[i].bytesSinceLastPoll;
            ++tasks[i].elapsedSeconds;
        }
        benchmark::DoNotOptimize(tasks.back().elapsedSeconds);
    }
}
BENCHMARK(BM_BareWrites)->Unit(benchmark::kMillisecond);

void BM_EnginePoll(benchmark::State& state) {
    SilentListener silent;
    NoEvents events;
    const auto folder = std::filesystem::temp_directory_path() / "pagiro-progress-tick";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        DownloadEngine engine(events);
        const std::string origin = "http://127.0.0.1:" + std::to_string(silent.port());
        for (std::size_t i = 0; i < taskCount; ++i) {
            engine.start(DownloadRequest{origin + "/" + std::to_string(i) + ".png",
                                         folder / (std::to_string(i) + ".png"),
                                         folder / (std::to_string(i) + ".png.tmp"),
                                         folder / (std::to_string(i) + ".png.tmp.validator")});
        }
        std::size_t polled = 0;
        for (auto _ : state) {
            polled = engine.poll().size();
            benchmark::DoNotOptimize(polled);
        }
        state.counters["downloads"] = static_cast<double>(polled);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EnginePoll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
