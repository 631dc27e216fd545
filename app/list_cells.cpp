/*
 * Turns a section and a task into the strings of their list rows. A section row is the ordinal
 * followed by the section's fields in column order. A task row fills each column according to the
 * task's state and leaves a cell empty where there is nothing to show. taskPercent and taskToolTip
 * give the bar value and the failure text for the same task.
 */
#include "app/list_cells.h"

#include "base/format.h"

namespace pagiro {

std::array<std::string, sectionColumnCount> sectionCells(const Section& section, std::size_t ordinal) {
    return {std::to_string(ordinal), section.grpi,  section.code,   section.name,
            section.start,           section.end,   section.target, section.main};
}

std::array<std::string, taskColumnCount> taskCells(const Task& task) {
    std::array<std::string, taskColumnCount> cells;
    cells[nameColumn] = task.name;
    // A negative total means the size is unknown, and the size cell stays empty.
    if (task.total >= 0) cells[sizeColumn] = formatSize(task.total);
    // Only a running task that has received bytes shows its progress, speed and remaining time.
    const bool receiving = task.state == TaskState::running && task.bytesDone > 0;
    switch (task.state) {
    case TaskState::finished:
        cells[progressColumn] = "100%";
        cells[speedColumn] = cells[remainingColumn] = " ";
        break;
    case TaskState::failed:
        if (task.total > 0 && task.bytesDone > 0) cells[progressColumn] = formatPercent(task.bytesDone, task.total);
        cells[speedColumn] = cells[remainingColumn] = task.failure ? describe(*task.failure) : std::string(" ");
        break;
    case TaskState::paused:
        if (task.total > 0 && task.bytesDone > 0) cells[progressColumn] = formatPercent(task.bytesDone, task.total);
        cells[speedColumn] = cells[remainingColumn] = " ";
        break;
    case TaskState::waiting:
    case TaskState::running:
        // A waiting task, or a running one that has received nothing yet, blanks only the speed;
        // its progress and remaining cells stay empty.
        if (!receiving) {
            cells[speedColumn] = " ";
            break;
        }
        if (task.total > 0) cells[progressColumn] = formatPercent(task.bytesDone, task.total);
        // The remaining time is (total − done) / speed. Example: total 1000, done 400, speed 160
        // gives 600 / 160, which truncates to 3 seconds.
        cells[speedColumn] = formatSpeed(task.speed);
        // Truncated toward zero; no speed gives the "--:--:--" of zero.
        cells[remainingColumn] =
            formatHms(task.speed > 0 && task.total > 0 ? (task.total - task.bytesDone) / task.speed : 0);
        break;
    }
    // Until the refresh has counted a second, the clock shows zero; a pause
    // shows the task's own count, which reads "--:--:--" for zero.
    const bool uncounted = task.elapsedSeconds == 0 && task.state != TaskState::paused;
    cells[elapsedColumn] = uncounted ? "00:00:00" : formatHms(task.elapsedSeconds);
    return cells;
}

std::optional<double> taskPercent(const Task& task) {
    if (task.state == TaskState::finished) return 100.0;
    // A finished task counts as full even if its size was never known. Otherwise an unknown or
    // zero total gives no value instead of a division by zero.
    if (task.total <= 0) return std::nullopt;
    return static_cast<double>(task.bytesDone) * 100.0 / static_cast<double>(task.total);
}

std::string taskToolTip(const Task& task) {
    return task.state == TaskState::failed && task.failure ? describe(*task.failure) : std::string{};
}

}  // namespace pagiro
