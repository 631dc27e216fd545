#include "downloads/task_commands.h"

#include "downloads/progress.h"
#include "downloads/task_columns.h"
#include "downloads/task_table.h"

namespace pagiro {
namespace {

constexpr int tickMs = 1000;
// stopTask's mode; it selects nothing.
constexpr int stopMode = 2;

// Task app.selectedTaskIndex, or none when that names no task (no row
// selected).
DownloadTask* selectedTask(AppState& app) {
    const int index = app.selectedTaskIndex;
    if (index < 1 || index > static_cast<int>(app.taskTable.size())) return nullptr;
    return &app.taskTable[index - 1];
}

DownloadTask* selectTask(AppState& app) {
    app.selectedTaskIndex = app.ui.selectedRow(ListId::taskList) + 1;
    return selectedTask(app);
}

// Pauses task app.selectedTaskIndex if it runs and the engine agrees.
void pauseTask(AppState& app, DownloadTask& task) {
    if (task.state != taskRunning) return;
    if (!stopTask(task.engine, task.resumeData, stopMode)) return;
    const int row = app.selectedTaskIndex - 1;
    Ui& ui = app.ui;
    ui.setStateImage(ListId::taskList, row, taskPaused);
    task.state = taskPaused;
    ui.setCellText(ListId::taskList, row, taskColumn::speed, " ");
    ui.setCellText(ListId::taskList, row, taskColumn::remaining, " ");
    ui.setCellText(ListId::taskList, row, taskColumn::elapsed, formatHms(task.elapsedSeconds));
}

// Resumes task app.selectedTaskIndex if it is paused and the engine agrees.
void resumePausedTask(AppState& app, DownloadTask& task) {
    if (task.state != taskPaused) return;
    if (!resumeTask(task.engine, task.param, task.resumeData)) return;
    app.ui.setStateImage(ListId::taskList, app.selectedTaskIndex - 1, taskRunning);
    task.state = taskRunning;
    // Empty resume data is what lets the progress refresh count the time again.
    task.resumeData.clear();
}

}  // namespace

void startSelectedTask(AppState& app) {
    // Restarted whatever follows, so the next tick comes a full second later.
    app.ui.setTimerPeriod(TimerId::progressTimer, 0);
    app.ui.setTimerPeriod(TimerId::progressTimer, tickMs);
    if (DownloadTask* task = selectTask(app)) resumePausedTask(app, *task);
}

void pauseSelectedTask(AppState& app) {
    // The progress refresh goes on for the other tasks.
    if (DownloadTask* task = selectTask(app)) pauseTask(app, *task);
}

void deleteSelectedTask(AppState& app) {
    Ui& ui = app.ui;
    app.selectedTaskIndex = ui.selectedRow(ListId::taskList) + 1;
    ui.setTimerPeriod(TimerId::progressTimer, 0);
    removeTask(app, app.selectedTaskIndex);
    ui.deleteRow(ListId::taskList, ui.selectedRow(ListId::taskList));
    ui.setTimerPeriod(TimerId::progressTimer, tickMs);
}

void startAllTasks(AppState& app) {
    const int count = app.ui.rowCount(ListId::taskList);
    if (count == 0) return;
    // Starts the refresh after a pause of all; one that runs keeps its rhythm.
    app.ui.setTimerPeriod(TimerId::progressTimer, tickMs);
    for (int index = 1; index <= count; ++index) {
        app.selectedTaskIndex = index;
        if (DownloadTask* task = selectedTask(app)) resumePausedTask(app, *task);
    }
}

void pauseAllTasks(AppState& app) {
    const int count = app.ui.rowCount(ListId::taskList);
    if (count == 0) return;
    // Stays stopped until a start or a delete.
    app.ui.setTimerPeriod(TimerId::progressTimer, 0);
    for (int index = 1; index <= count; ++index) {
        app.selectedTaskIndex = index;
        if (DownloadTask* task = selectedTask(app)) pauseTask(app, *task);
    }
}

void onTaskDoubleClick(AppState& app) {
    Ui& ui = app.ui;
    app.selectedTaskIndex = ui.selectedRow(ListId::taskList) + 1;
    // Empty until the engine has reported the size, and for no selection.
    if (ui.cellText(ListId::taskList, ui.selectedRow(ListId::taskList), taskColumn::size).empty()) return;
    DownloadTask* task = selectedTask(app);
    if (task == nullptr) return;
    if (task->state == taskPaused) {
        startSelectedTask(app);
    } else if (task->state == taskRunning) {
        pauseSelectedTask(app);
    }
    // Looks at the state as the start or pause left it: only a task that was
    // finished already is opened.
    if (task->state == taskFinished) ui.openWithAssociatedProgram(task->saveDir + task->fileName);
}

}  // namespace pagiro
