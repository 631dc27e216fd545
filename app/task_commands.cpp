// The task menu and the double-click. A command names its task by id; with
// none selected it does nothing beyond the progress timer steps.

#include "app/app_impl.h"

namespace pagiro {

void App::startTask(std::optional<TaskId> id) {
    impl_->setProgressTimer(true, true);
    const Task* task = id ? impl_->tasks.find(*id) : nullptr;
    if (!task) return;
    // A failed task is retried from the bytes it has on disk.
    if (task->state != TaskState::paused && task->state != TaskState::failed) return;
    impl_->startDownload(task->id);
    impl_->startCompletionWatch();
}

void App::pauseTask(std::optional<TaskId> id) {
    const Task* task = id ? impl_->tasks.find(*id) : nullptr;
    if (!task || task->state != TaskState::running || task->download.value == 0) return;
    // Nothing when the download has just ended: its last event is on its way.
    const std::optional<std::int64_t> bytesDone = impl_->engine.pause(task->download);
    if (!bytesDone) return;
    impl_->tasks.update(task->id, [&](Task& t) {
        t.state = TaskState::paused;
        t.bytesDone = *bytesDone;
        t.speed = 0;
    });
}

void App::deleteTask(std::optional<TaskId> id) {
    impl_->setProgressTimer(false, false);
    if (const Task* task = id ? impl_->tasks.find(*id) : nullptr) {
        // The engine deletes the download's ".tmp".
        if (task->download.value != 0) impl_->engine.remove(task->download);
        impl_->tasks.remove(task->id);
    }
    impl_->setProgressTimer(true, true);
}

void App::startAllTasks() {
    TaskList& tasks = impl_->tasks;
    if (tasks.size() == 0) return;
    impl_->setProgressTimer(true, false);
    std::vector<TaskId> toStart;
    for (std::size_t row = 0; row < tasks.size(); ++row) {
        const Task& task = tasks.at(row);
        if (task.state == TaskState::paused || task.state == TaskState::failed) toStart.push_back(task.id);
    }
    for (const TaskId id : toStart) impl_->startDownload(id);
    if (!toStart.empty()) impl_->startCompletionWatch();
}

void App::pauseAllTasks() {
    const TaskList& tasks = impl_->tasks;
    if (tasks.size() == 0) return;
    impl_->setProgressTimer(false, false);
    std::vector<TaskId> running;
    for (std::size_t row = 0; row < tasks.size(); ++row) {
        if (tasks.at(row).state == TaskState::running) running.push_back(tasks.at(row).id);
    }
    for (const TaskId id : running) pauseTask(id);
}

void App::activateTask(std::optional<TaskId> id) {
    const Task* task = id ? impl_->tasks.find(*id) : nullptr;
    // Until the size is known there is nothing to toggle or open.
    if (!task || task->total < 0) return;
    if (task->state == TaskState::paused) {
        startTask(id);
    } else if (task->state == TaskState::running) {
        pauseTask(id);
    } else if (task->state == TaskState::finished) {
        impl_->ui.openFile(impl_->pageImageOf(*task).value_or(task->target));
    }
}

void App::openTaskFolder(std::optional<TaskId> id) {
    if (const Task* task = id ? impl_->tasks.find(*id) : nullptr) {
        impl_->ui.openFolder(task->target.parent_path());
    }
}

}  // namespace pagiro
