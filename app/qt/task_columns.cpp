#include "app/qt/task_columns.h"

#include "app/qt/task_model.h"
#include "base/file_system.h"
#include "base/format.h"

namespace pagiro {

namespace {

// Running with bytes counted: only then do a speed and a time left mean anything.
bool receiving(const Task& task) { return task.state == TaskState::running && task.bytesDone > 0; }

std::string cause(const Task& task) { return task.failure ? describe(*task.failure) : std::string(" "); }

std::string name(const Task& task) { return task.name; }

std::string size(const Task& task) { return task.total >= 0 ? formatSize(task.total) : std::string{}; }

std::string progress(const Task& task) {
    if (task.state == TaskState::finished) return "100%";
    const bool counted = task.state != TaskState::waiting && task.total > 0 && task.bytesDone > 0;
    return counted ? formatPercent(task.bytesDone, task.total) : std::string{};
}

std::string speed(const Task& task) {
    // A failed row's cause, or why a running one waits (the site asked it to).
    if (task.state == TaskState::failed || (task.state == TaskState::running && task.failure)) return cause(task);
    return receiving(task) ? formatSpeed(task.speed) : std::string(" ");
}

std::string remaining(const Task& task) {
    switch (task.state) {
    case TaskState::failed:
        return cause(task);
    case TaskState::finished:
    case TaskState::paused:
        return " ";
    case TaskState::waiting:
    case TaskState::running:
        break;
    }
    if (!receiving(task)) return {};
    // Truncated toward zero; no speed gives the "--:--:--" of zero.
    return formatHms(task.speed > 0 && task.total > 0 ? (task.total - task.bytesDone) / task.speed : 0);
}

std::string elapsed(const Task& task) {
    // Until the refresh has counted a second, the clock shows zero; a pause
    // shows the task's own count, which reads "--:--:--" for zero.
    const bool uncounted = task.elapsedSeconds == 0 && task.state != TaskState::paused;
    return uncounted ? "00:00:00" : formatHms(task.elapsedSeconds);
}

// "要闻 第 2 页": where the file belongs, as the user knows it.
std::string sectionPage(const Task& task) {
    return task.section.empty() ? std::string{} : task.section + " 第 " + std::to_string(task.page) + " 页";
}

constexpr TaskColumn columns[] = {
    {"文件名", 180, name, taskToolTip},
    {"大小", 80, size, taskToolTip, TaskModel::totalRole},
    {"进度", 80, progress, taskToolTip, TaskModel::percentRole, true},
    {"速度", 80, speed, taskToolTip, TaskModel::speedRole},
    {"剩余时间", 80, remaining, taskToolTip},
    {"已用时间", 80, elapsed, taskToolTip, TaskModel::elapsedRole},
    {"版面", 100, sectionPage, taskToolTip, TaskModel::sectionPageRole},
};

}  // namespace

std::span<const TaskColumn> taskColumns() { return columns; }

std::optional<double> taskPercent(const Task& task) {
    if (task.state == TaskState::finished) return 100.0;
    if (task.total <= 0) return std::nullopt;
    return static_cast<double>(task.bytesDone) * 100.0 / static_cast<double>(task.total);
}

std::string taskToolTip(const Task& task) {
    std::string tip;
    if (task.state == TaskState::failed && task.failure) tip = describe(*task.failure) + "\n";
    if (!task.section.empty()) tip += sectionPage(task) + "\n";
    return tip + utf8FromPath(task.target);
}

}  // namespace pagiro
