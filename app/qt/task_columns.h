#pragma once
// The task list's columns, left to right, in one table: each column's title,
// width, text, tooltip and number. A new column is one more row in the table
// in task_columns.cpp; the model, the header and the window's widths read it.

#include <optional>
#include <span>
#include <string>

#include "downloads/task_list.h"

namespace pagiro {

struct TaskColumn {
    const char* title;  // UTF-8
    int width;          // pixels, at the opening size
    std::string (*text)(const Task&);
    std::string (*toolTip)(const Task&);  // an empty text: none
    // The TaskModel role holding the number this column shows, which sorting
    // reads instead of the text; 0 where the text itself is what sorts.
    int numberRole = 0;
    bool progressBar = false;  // painted as a bar behind its text
};

std::span<const TaskColumn> taskColumns();

// The first column is the name: the state's picture sits beside it, and an
// edit in place changes it.
inline constexpr int nameColumn = 0;

// The progress bar's value, 0 to 100; nothing while the size is unknown.
std::optional<double> taskPercent(const Task& task);
// Where the task's file belongs: "要闻 第 2 页", then the full path; a failed
// task's cause comes first, on a line of its own.
std::string taskToolTip(const Task& task);

}  // namespace pagiro
