/*
 * addDownloadTask appends a task to app.taskTable, fills its engine parameters, starts the
 * transfer and appends the matching row, so task i stays row i - 1. removeTask destroys the
 * transfer and erases the task; its caller deletes the row.
 */
#include "downloads/task_table.h"

#include "downloads/engine_events.h"
#include "downloads/task_columns.h"

namespace pagiro {

void addDownloadTask(AppState& app, const Text& url, const Text& saveDir, const Text& fileName,
                     int speedLimitArg, int connectionsArg, const Text& userArg, const Text& passwordArg) {
    // emplace_back hands back the new element, so every field below is set on the stored task.
    DownloadTask& task = app.taskTable.emplace_back();
    task.url = url;
    task.state = taskRunning;
    task.saveDir = saveDir;
    task.fileName = fileName;
    task.engine = Download(app.engine);

    TaskParam& param = task.param;
    param.mode = TaskParam::modeDownload;
    param.url = url;
    param.localFile = saveDir + fileName + ".tmp";
    if (connectionsArg != 0) param.connections = connectionsArg;
    if (!userArg.empty()) param.ftpUser = userArg;
    if (!passwordArg.empty()) param.ftpPassword = passwordArg;
    if (speedLimitArg != 0) param.speedLimit = speedLimitArg;
    // The callback holds app by reference, so app must outlive every transfer it starts.
    param.eventCallback = [&app](int eventType, int source, std::int64_t value, std::int64_t value2, int taskId) {
        return deliverEngineEvent(app, eventType, source, value, value2, taskId);
    };

    // A refused start is not reported: the task stays as made, receives no
    // events and can only be deleted.
    addTask(task.engine, param);

    Ui& ui = app.ui;
    const int row = ui.insertRow(ListId::taskList);
    ui.setCellText(ListId::taskList, row, taskColumn::fileName, fileName);
    ui.setStateImage(ListId::taskList, row, taskRunning);
    ui.setCellText(ListId::taskList, row, taskColumn::elapsed, "00:00:00");
}

void removeTask(AppState& app, int index) {
    // index is 1-based, as app.selectedTaskIndex is.
    if (index < 1 || index > static_cast<int>(app.taskTable.size())) return;
    const auto task = app.taskTable.begin() + (index - 1);
    // The transfer is destroyed while the task still holds its engine handle, before erase frees
    // it.
    destroy(task->engine);
    app.taskTable.erase(task);
}

}  // namespace pagiro
