// The once-a-second progress refresh over 10,000 tasks that all take its full
// path (bytes received, size known), written into FakeUi's lists, beside two
// peers over the same rows in the same run: the bare cell writes of the same
// four columns with ready-made texts, and the bare engine queries. The tick's
// own cost is what it adds to the sum of the two.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "downloads/progress.h"
#include "support/engine_events.h"
#include "support/fake_ui.h"
#include "support/raw_http_server.h"

namespace {

using namespace pagiro;

constexpr int taskCount = 10'000;
constexpr std::int64_t fileSize = 1 << 20;
constexpr std::size_t bytesBeforeSilence = 4096;

std::string silentAfterSomeBytes() {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(fileSize) +
           "\r\nETag: \"v1\"\r\n\r\n" + std::string(bytesBeforeSilence, 'x');
}

// 10,000 tasks whose transfers hold 4096 bytes done: the resume data of one
// real transfer, paused after its first bytes, resumes all of them. Their
// server answers no further request, and the engine keeps most of them
// waiting for a connection, so their counts stay put.
struct Setting {
    Setting() {
        TaskParam param;
        param.mode = TaskParam::modeDownload;
        param.url = server.origin() + "/tile.png";
        param.localFile = dir.file("tile.png.tmp");
        param.connectTimeout = 600'000;
        param.receiveTimeout = 600'000;
        param.eventCallback = [](int, int, std::int64_t, std::int64_t, int) { return 0; };

        Download first(app.engine);
        Bytes resumeData;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        if (!addTask(first, param)) return;
        while (doneLength(first) < static_cast<std::int64_t>(bytesBeforeSilence)) {
            if (std::chrono::steady_clock::now() > deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!stopTask(first, resumeData, 2)) return;

        app.taskTable.reserve(taskCount);
        for (int index = 0; index < taskCount; ++index) {
            DownloadTask& task = app.taskTable.emplace_back();
            task.fileName = std::to_string(index / 7 % 6) + "-" + std::to_string(index % 7) + ".png";
            task.param = param;
            task.engine = Download(app.engine);
            task.totalBytes = fileSize;
            if (!resumeTask(task.engine, task.param, resumeData)) return;
            const int row = ui.insertRow(ListId::taskList, task.fileName);
            ui.setCellText(ListId::taskList, row, 1, "1024KB");
        }
        ready = true;
    }
    ~Setting() { ui.close(); }

    test::RawHttpServer server{{test::RawReply{silentAfterSomeBytes(), true}}};
    test::EngineScratchDir dir;
    test::FakeUi ui;
    AppState app{ui, server.origin()};
    bool ready = false;
};

Setting* setting = nullptr;

void progressTickOver10000Tasks(benchmark::State& state) {
    for (auto _ : state) progressTick(setting->app);
    state.SetItemsProcessed(state.iterations() * taskCount);
    const Text& progress = setting->app.taskTable.back().progressText;
    state.SetLabel("progress " + progress);
}

// The floor of the cell writes: the same four columns, texts made beforehand.
void bareCellWrites(benchmark::State& state) {
    Ui& ui = setting->ui;
    const Text progress = "0.39%", speedText = "0 KB", remaining = "--:--:--", elapsed = "00:00:01";
    for (auto _ : state) {
        for (int row = 0; row < taskCount; ++row) {
            ui.setCellText(ListId::taskList, row, 2, progress);
            ui.setCellText(ListId::taskList, row, 3, speedText);
            ui.setCellText(ListId::taskList, row, 4, remaining);
            ui.setCellText(ListId::taskList, row, 5, elapsed);
        }
    }
    state.SetItemsProcessed(state.iterations() * taskCount);
}

// The engine's share: doneLength and speed of every task.
void bareEngineQueries(benchmark::State& state) {
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (DownloadTask& task : setting->app.taskTable) sum += doneLength(task.engine) + speed(task.engine);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * taskCount);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    auto owned = std::make_unique<Setting>();
    if (!owned->ready) {
        std::fprintf(stderr, "progress_tick: the tasks could not be set up\n");
        return 1;
    }
    setting = owned.get();
    benchmark::RegisterBenchmark("progressTick/10000_tasks", progressTickOver10000Tasks)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("peer/bare_cell_writes/10000_rows", bareCellWrites)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("peer/bare_engine_queries/10000_tasks", bareEngineQueries)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
