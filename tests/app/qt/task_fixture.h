#pragma once
// Tasks as the program would hold them, for the task list's views.

#include <string>
#include <vector>

#include "base/failure.h"
#include "downloads/task_list.h"

namespace pagiro::test {

inline Task tileTask(const std::string& name, TaskState state = TaskState::waiting) {
    Task task;
    task.url = "http://127.0.0.1:1/tiles/" + name;
    task.target = "/tmp/pagiro-qt-tests/" + name;
    task.name = name;
    task.state = state;
    return task;
}

// A task part-way: 1536 of 4096 bytes, 2048 in the last second, 7 s counted.
inline Task runningTask(const std::string& name) {
    Task task = tileTask(name, TaskState::running);
    task.bytesDone = 1536;
    task.total = 4096;
    task.speed = 2048;
    task.elapsedSeconds = 7;
    return task;
}

inline Task failedTask(const std::string& name, Failure failure) {
    Task task = tileTask(name, TaskState::failed);
    task.total = 4096;
    task.failure = std::move(failure);
    return task;
}

// count tasks named "0.png", "1.png", ...
inline std::vector<Task> numberedTasks(int count, TaskState state = TaskState::waiting) {
    std::vector<Task> tasks;
    tasks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) tasks.push_back(tileTask(std::to_string(i) + ".png", state));
    return tasks;
}

}  // namespace pagiro::test
