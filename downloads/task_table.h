#pragma once
// Creating and removing tasks. Task i of app.taskTable is row i - 1 of the task
// list; the callers keep that by adding or deleting the row in the same step.

#include "app/app_state.h"

namespace pagiro {

// Queues one file: a new task at the end of the table, its engine transfer
// started into saveDir + fileName + ".tmp" (joined as given, no separator
// added), and its row appended. 0 and empty arguments keep the engine's
// defaults. The engine's events for the task reach onEngineEvent on the GUI
// thread.
void addDownloadTask(AppState& app, const Text& url, const Text& saveDir, const Text& fileName,
                     int speedLimitArg = 0, int connectionsArg = 0, const Text& userArg = {},
                     const Text& passwordArg = {});

// Destroys task index's transfer (no resume data kept) and removes the task;
// later tasks move down by one. An index outside 1 to the task count changes
// nothing. The caller deletes row index - 1 right after.
void removeTask(AppState& app, int index);

}  // namespace pagiro
