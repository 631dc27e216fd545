#pragma once
// The user's commands on queued downloads: the items of the task menu and the
// double-click on a task row. They act on the selected row, or on every row.

#include "app/app_state.h"

namespace pagiro {

// "开始": restarts the progress refresh, then resumes the selected task if it
// is paused.
void startSelectedTask(AppState& app);
// "暂停": pauses the selected task if it is running.
void pauseSelectedTask(AppState& app);
// "删除": removes the selected task in any state; its files stay on disk.
void deleteSelectedTask(AppState& app);
// "全部开始": resumes every paused task and starts the progress refresh if it
// is stopped.
void startAllTasks(AppState& app);
// "全部暂停": pauses every running task; the progress refresh stays stopped
// until a start or a delete.
void pauseAllTasks(AppState& app);
// Double-click: once the size is known, starts a paused task or pauses a
// running one; opens a finished task's file.
void onTaskDoubleClick(AppState& app);

}  // namespace pagiro
