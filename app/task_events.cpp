// What the engine reports, the once-a-second progress refresh, and the
// completion watch. Engine events arrive on the engine's thread and are
// handed over here without waiting; one that names a download no task holds
// any more (paused or deleted since) is dropped.

#include <string>

#include "app/app_impl.h"
#include "app/messages.h"
#include "app/progress_refresh.h"

namespace pagiro {

void App::Impl::onEngineEvent(const EngineEvent& event) {
    post([this, event] { handleEngineEvent(event); });
}

void App::Impl::handleEngineEvent(const EngineEvent& event) {
    const Task* task = tasks.findByDownload(event.id);
    if (!task) return;
    const TaskId id = task->id;
    switch (event.kind) {
    case EngineEventKind::sizeKnown:
        tasks.update(id, [&](Task& t) {
            t.total = event.bytes;
            t.state = TaskState::running;
        });
        return;
    case EngineEventKind::retrying:
        tasks.update(id, [&](Task& t) { t.state = TaskState::running; });
        return;
    case EngineEventKind::finished:
        tasks.update(id, [&](Task& t) {
            t.state = TaskState::finished;
            t.bytesDone = t.total = event.bytes;
            t.speed = 0;
            t.download = {};  // the engine forgets a finished download
            t.failure.reset();
        });
        break;
    case EngineEventKind::failed:
        tasks.update(id, [&](Task& t) {
            t.state = TaskState::failed;
            t.bytesDone = event.bytes;
            t.speed = 0;
            t.failure = event.failure.value_or(Failure{Cause::network, {}});
        });
        break;
    }
    tileSettled(*tasks.find(id));
}

void App::Impl::startDownload(TaskId id) {
    const Task* task = tasks.find(id);
    if (!task) return;
    // A paused or failed task goes on under its download's id, from its ".tmp".
    DownloadId download = task->download;
    if (download.value == 0 || !engine.resume(download)) {
        std::filesystem::path tmp = task->target;
        tmp += ".tmp";
        std::filesystem::path validator = tmp;
        validator += ".validator";
        download = engine.start(DownloadRequest{task->url, task->target, tmp, validator});
    }
    tasks.update(id, [&](Task& t) {
        t.download = download;
        t.state = TaskState::running;
        t.failure.reset();
        t.speed = 0;
    });
}

void App::Impl::progressTick() { refreshProgress(tasks, engine.poll()); }

// running false stops the refresh; true starts it when stopped, and with
// restart also moves its next tick a full period away.
void App::Impl::setProgressTimer(bool running, bool restart) {
    if (!running) {
        progressTimer.reset();
    } else if (!progressTimer || restart) {
        progressTimer = ui.startTimer(settings.progressPeriod, true, [this] { progressTick(); });
    }
}

void App::Impl::startCompletionWatch() {
    if (completionTimer) return;
    completionTimer = ui.startTimer(std::chrono::milliseconds(1000), true, [this] { completionTick(); });
}

// Decided from the states: the announcement comes once nothing is queuing,
// waiting, running or paused, and it counts every failed task in the list.
void App::Impl::completionTick() {
    if (batch || !waitingBatches.empty()) return;
    if (anyUnsettled()) return;
    completionTimer.reset();
    const std::size_t failed = tasks.count(TaskState::failed);
    if (failed == 0) {
        ui.setStatusText(message::allDone);
    } else {
        ui.setStatusText(std::string(message::allDone) + "（" + std::to_string(failed) + " 个文件下载失败）");
    }
}

}  // namespace pagiro
