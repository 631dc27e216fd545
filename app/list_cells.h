#pragma once
// The texts a view shows for a section and for a task, column by column, so
// every view (window, command, tests) shows the same thing and no view holds
// logic.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "catalogue/section.h"
#include "downloads/task_list.h"

namespace pagiro {

// "NO.", "grpi", "gcode", "gname", "gstart", "gend", "gtarget", "gmain"
inline constexpr std::size_t sectionColumnCount = 8;
// ordinal: from 1.
std::array<std::string, sectionColumnCount> sectionCells(const Section& section, std::size_t ordinal);

// "文件名", "大小", "进度", "速度", "剩余时间", "已用时间"
inline constexpr std::size_t taskColumnCount = 6;
enum TaskColumn : std::size_t { nameColumn, sizeColumn, progressColumn, speedColumn, remainingColumn, elapsedColumn };
std::array<std::string, taskColumnCount> taskCells(const Task& task);
// The progress bar's value, 0 to 100; nothing while the size is unknown.
std::optional<double> taskPercent(const Task& task);
// A failed task's cause for its tooltip; empty otherwise.
std::string taskToolTip(const Task& task);

}  // namespace pagiro
