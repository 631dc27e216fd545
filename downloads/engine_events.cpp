#include "downloads/engine_events.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "batch/file_system.h"
#include "downloads/task_columns.h"
#include "downloads/task_table.h"

namespace pagiro {
namespace {

bool changesTasks(int eventType) {
    return eventType == EngineEvent::sizeKnown || eventType == EngineEvent::transferEnded ||
           eventType == EngineEvent::nextRange || eventType == EngineEvent::connectionFailed;
}

// Whole bytes as decimal text; a fraction, should a caller pass one, is kept.
Text wholeNumberText(double value) {
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return Text(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// value rounded half away from zero to one decimal, with exactly one decimal
// digit. Sizes divided by a power of two are exact, so the tenths are too.
Text oneDecimalText(double value) {
    const long long tenths = std::llround(value * 10);
    const long long magnitude = tenths < 0 ? -tenths : tenths;
    return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

}  // namespace

int deliverEngineEvent(AppState& app, int eventType, int source, std::int64_t value, std::int64_t value2,
                       int taskId) {
    if (!changesTasks(eventType)) return 0;
    // The identity lookup needs the transfer still delivering this event, and
    // the table belongs to the GUI thread: so the engine's thread waits here.
    app.ui.handOver([&] { onEngineEvent(app, eventType, source, value, value2, taskId); });
    return 0;
}

int onEngineEvent(AppState& app, int eventType, int /*source*/, std::int64_t value, std::int64_t /*value2*/,
                  int taskId) {
    if (!changesTasks(eventType)) return 0;
    const int index = findTaskByEngineId(app, taskId);
    if (index == 0) return 0;  // paused or removed since, or its transfer is gone
    const int row = index - 1;
    DownloadTask& task = app.taskTable[row];
    Ui& ui = app.ui;

    switch (eventType) {
    case EngineEvent::sizeKnown:
        ui.setCellText(ListId::taskList, row, taskColumn::size, formatSize(static_cast<double>(value)));
        task.engineId = taskId;
        ui.setRowData(ListId::taskList, row, task.engineId);
        task.totalBytes = value;
        task.state = taskRunning;
        break;
    case EngineEvent::transferEnded:
        // A run ended by a pause or a delete reports the bytes it had done.
        if (value != task.totalBytes) break;
        ui.setStateImage(ListId::taskList, row, taskFinished);
        task.state = taskFinished;
        task.progressText = "100%";
        ui.setCellText(ListId::taskList, row, taskColumn::progress, task.progressText);
        ui.setCellText(ListId::taskList, row, taskColumn::speed, " ");
        ui.setCellText(ListId::taskList, row, taskColumn::remaining, " ");
        // A failed move leaves the ".tmp" file while the row shows the finish.
        renameFile(task.saveDir + task.fileName + ".tmp", task.saveDir + task.fileName);
        break;
    case EngineEvent::nextRange:
        ui.setStateImage(ListId::taskList, row, taskRunning);
        task.state = taskRunning;
        break;
    case EngineEvent::connectionFailed:
        removeTask(app, index);
        ui.deleteRow(ListId::taskList, row);
        ++app.droppedTaskCount;
        break;
    default:
        break;
    }
    return 0;
}

int findTaskByEngineId(AppState& app, int id) {
    const int count = static_cast<int>(app.taskTable.size());
    for (int index = 1; index <= count; ++index) {
        if (taskId(app.taskTable[index - 1].engine) == id) return index;
    }
    return 0;
}

Text formatSize(double bytes) {
    if (bytes - 1024 < -0.0000001) return wholeNumberText(bytes) + "B";
    const double kilobytes = std::floor(bytes / 1024);
    if (kilobytes <= 1024) return wholeNumberText(kilobytes) + "KB";
    const double megabytes = std::floor(bytes / 1048576);
    if (megabytes <= 1024) return oneDecimalText(bytes / 1048576) + "MB";
    return oneDecimalText(bytes / 1073741824) + "GB";
}

}  // namespace pagiro
