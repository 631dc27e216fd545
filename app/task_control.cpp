#include "app/task_control.h"

#include <system_error>

#include "app/progress_refresh.h"

namespace pagiro {

TaskControl::TaskControl(Ui& ui, const HandOver& handOver, const OutputLayout& layout, RequestPolicy policy,
                         EngineOptions engine, std::chrono::milliseconds progressPeriod,
                         std::function<void(TaskId)> settled)
    : ui_(ui),
      handOver_(handOver),
      layout_(layout),
      progressPeriod_(progressPeriod),
      settled_(std::move(settled)),
      engine_(*this, std::move(policy), std::move(engine)) {
    setProgressTimer(true, false);
}

TaskControl::~TaskControl() { progressTimer_.reset(); }

namespace {

// A task as it stands once file is asked for: failed with the refusal, or
// taken as done when its file is on disk already (asking again fills in), or
// waiting to be fetched.
void beginAs(Task& task, const FileRequest& file, const std::optional<Failure>& refusal) {
    task.url = file.url;
    task.section = file.section;
    task.page = file.page;
    task.download = {};
    task.speed = 0;
    task.failure = refusal;
    task.state = refusal ? TaskState::failed : TaskState::waiting;
    task.bytesDone = 0;
    task.total = -1;
    std::error_code error;
    if (const auto size = std::filesystem::file_size(file.target, error); !refusal && !error) {
        task.state = TaskState::finished;
        task.bytesDone = task.total = static_cast<std::int64_t>(size);
    }
}

}  // namespace

std::vector<TaskId> TaskControl::queue(const std::vector<FileRequest>& files, const std::optional<Failure>& refusal) {
    std::vector<TaskId> ids(files.size());
    std::vector<Task> fresh;
    std::vector<std::size_t> freshSlots;
    std::vector<TaskId> again;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileRequest& file = files[i];
        if (const Task* existing = tasks_.findByTarget(file.target)) {
            ids[i] = existing->id;
            if (existing->url != file.url) {
                // The same place, another file (the next edition's, another
                // tile address's): the old file went aside with its folder,
                // and the row now stands for the new one.
                if (existing->download.value != 0) engine_.remove(existing->download);
                tasks_.update(existing->id, [&](Task& t) { beginAs(t, file, refusal); });
                if (existing->state == TaskState::waiting) again.push_back(existing->id);
                continue;
            }
            // Asking again fills in: a failed file, or a finished one that has
            // gone from the disk since, is fetched again.
            std::error_code error;
            const bool gone = existing->state == TaskState::finished && !std::filesystem::exists(file.target, error);
            if (existing->state == TaskState::failed || gone) again.push_back(existing->id);
            continue;
        }
        Task task;
        task.target = file.target;
        task.name = file.name;
        beginAs(task, file, refusal);
        freshSlots.push_back(i);
        fresh.push_back(std::move(task));
    }
    const std::vector<TaskId> added = tasks_.add(std::move(fresh));
    for (std::size_t i = 0; i < added.size(); ++i) {
        ids[freshSlots[i]] = added[i];
        if (tasks_.find(added[i])->state == TaskState::waiting) startDownload(added[i]);
    }
    for (const TaskId id : again) startDownload(id);
    return ids;
}

std::vector<TaskId> TaskControl::restore(std::vector<Task> restored) {
    std::vector<TaskId> ids(restored.size());
    std::vector<Task> fresh;
    std::vector<std::size_t> freshSlots;
    for (std::size_t i = 0; i < restored.size(); ++i) {
        if (const Task* existing = tasks_.findByTarget(restored[i].target)) {
            ids[i] = existing->id;
            continue;
        }
        restored[i].download = {};
        restored[i].speed = 0;
        freshSlots.push_back(i);
        fresh.push_back(std::move(restored[i]));
    }
    const std::vector<TaskId> added = tasks_.add(std::move(fresh));
    for (std::size_t i = 0; i < added.size(); ++i) ids[freshSlots[i]] = added[i];
    return ids;
}

void TaskControl::damaged(TaskId id, Failure why, bool fetchAgain) {
    const Task* task = tasks_.find(id);
    if (!task || task->state != TaskState::finished) return;
    if (fetchAgain) {
        startDownload(id);
        tasks_.update(id, [&](Task& t) {
            if (t.state != TaskState::running) return;
            t.failure = std::move(why);
            t.bytesDone = 0;
        });
        return;
    }
    tasks_.update(id, [&](Task& t) {
        t.state = TaskState::failed;
        t.failure = std::move(why);
        t.speed = 0;
    });
    settled_(id);
}

bool TaskControl::unsettled() const {
    return tasks_.count(TaskState::waiting) + tasks_.count(TaskState::running) + tasks_.count(TaskState::paused) > 0;
}

void TaskControl::startDownload(TaskId id) {
    const Task* task = tasks_.find(id);
    if (!task) return;
    // A folder on the way may have become a link since the task was queued.
    if (std::optional<Failure> refused = layout_.checkWithin(task->target)) {
        tasks_.update(id, [&](Task& t) {
            t.state = TaskState::failed;
            t.failure = std::move(refused);
            t.speed = 0;
        });
        settled_(id);
        return;
    }
    // Rows that run are refreshed, whatever stopped the refresh before.
    setProgressTimer(true, false);
    // The same download goes on from its ".tmp" when the engine still has it.
    DownloadId download = task->download;
    if (download.value == 0 || !engine_.resume(download)) {
        const std::filesystem::path tmp = OutputLayout::tmpBeside(task->target);
        download = engine_.start(DownloadRequest{task->url, task->target, tmp, OutputLayout::validatorBeside(tmp)});
    }
    tasks_.update(id, [&](Task& t) {
        t.download = download;
        t.state = TaskState::running;
        t.failure.reset();
        t.speed = 0;
    });
}

void TaskControl::onEngineEvent(const EngineEvent& event) {
    handOver_.post([this, event] { handleEngineEvent(event); });
}

void TaskControl::handleEngineEvent(const EngineEvent& event) {
    const Task* task = tasks_.findByDownload(event.id);
    if (!task) return;  // deleted since
    const TaskId id = task->id;
    // An event that was on its way when the task was paused changes nothing
    // but what it tells of the size.
    const bool paused = task->state == TaskState::paused;
    switch (event.kind) {
    case EngineEventKind::sizeKnown:
        tasks_.update(id, [&](Task& t) {
            t.total = event.bytes;
            if (!paused) t.state = TaskState::running;
            t.failure.reset();
        });
        return;
    case EngineEventKind::retrying:
        if (paused) return;
        tasks_.update(id, [&](Task& t) {
            t.state = TaskState::running;
            // The row says so while it waits: "HTTP 503，站点要求等待 5 秒".
            t.failure.reset();
            if (event.siteAskedToWait) {
                Failure asked = event.failure.value_or(Failure{Cause::httpStatus, "503"});
                asked.detail += "，站点要求等待 " + std::to_string((event.wait.count() + 999) / 1000) + " 秒";
                t.failure = std::move(asked);
            }
        });
        return;
    case EngineEventKind::finished:
        tasks_.update(id, [&](Task& t) {
            t.state = TaskState::finished;
            t.bytesDone = t.total = event.bytes;
            t.speed = 0;
            // The engine lets go of a finished download.
            t.download = {};
            t.failure.reset();
        });
        break;
    case EngineEventKind::failed:
        tasks_.update(id, [&](Task& t) {
            t.state = TaskState::failed;
            t.bytesDone = event.bytes;
            t.speed = 0;
            t.failure = event.failure.value_or(Failure{Cause::network, {}});
        });
        break;
    }
    settled_(id);
}

void TaskControl::progressTick() { refreshProgress(tasks_, engine_.poll()); }

void TaskControl::setProgressTimer(bool running, bool restart) {
    if (!running) {
        progressTimer_.reset();
    } else if (!progressTimer_ || restart) {
        progressTimer_ = ui_.startTimer(progressPeriod_, true, [this] { progressTick(); });
    }
}

bool TaskControl::start(std::optional<TaskId> id) {
    setProgressTimer(true, true);
    const Task* task = id ? tasks_.find(*id) : nullptr;
    // A failed task is retried from the bytes it has on disk.
    if (!task || (task->state != TaskState::paused && task->state != TaskState::failed)) return false;
    startDownload(task->id);
    return true;
}

void TaskControl::pause(std::optional<TaskId> id) {
    const Task* task = id ? tasks_.find(*id) : nullptr;
    if (!task || task->state != TaskState::running || task->download.value == 0) return;
    // Nothing when the download has just ended: its last event is on its way.
    const std::optional<std::int64_t> bytesDone = engine_.pause(task->download);
    if (!bytesDone) return;
    tasks_.update(task->id, [&](Task& t) {
        t.state = TaskState::paused;
        t.bytesDone = *bytesDone;
        t.speed = 0;
    });
}

void TaskControl::remove(std::optional<TaskId> id) {
    setProgressTimer(false, false);
    if (const Task* task = id ? tasks_.find(*id) : nullptr) {
        const TaskId removed = task->id;
        // The engine deletes the download's ".tmp"; a finished file stays.
        if (task->download.value != 0) engine_.remove(task->download);
        tasks_.remove(removed);
        settled_(removed);
    }
    setProgressTimer(true, true);
}

bool TaskControl::startAll() {
    if (tasks_.size() == 0) return false;
    setProgressTimer(true, false);
    std::vector<TaskId> toStart;
    for (std::size_t row = 0; row < tasks_.size(); ++row) {
        const Task& task = tasks_.at(row);
        if (task.state == TaskState::paused || task.state == TaskState::failed) toStart.push_back(task.id);
    }
    for (const TaskId id : toStart) startDownload(id);
    return !toStart.empty();
}

void TaskControl::pauseAll() {
    if (tasks_.size() == 0) return;
    setProgressTimer(false, false);
    std::vector<TaskId> running;
    for (std::size_t row = 0; row < tasks_.size(); ++row) {
        if (tasks_.at(row).state == TaskState::running) running.push_back(tasks_.at(row).id);
    }
    for (const TaskId id : running) pause(id);
}

void TaskControl::removeFinished(const std::function<bool(TaskId)>& removable) {
    const std::vector<TaskId> removed = tasks_.removeIf(
        [&](const Task& task) { return task.state == TaskState::finished && removable(task.id); });
    for (const TaskId id : removed) settled_(id);
}

std::optional<std::filesystem::path> TaskControl::activate(std::optional<TaskId> id) {
    const Task* task = id ? tasks_.find(*id) : nullptr;
    // Until the size is known there is nothing to toggle or open.
    if (!task || task->total < 0) return std::nullopt;
    if (task->state == TaskState::paused) {
        start(id);
    } else if (task->state == TaskState::running) {
        pause(id);
    } else if (task->state == TaskState::finished) {
        return task->target;
    }
    return std::nullopt;
}

}  // namespace pagiro
