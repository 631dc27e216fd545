#pragma once
// What the engine reports about each transfer, handled on the GUI thread: the
// size column, the finish (and the move of the ".tmp" file into place), and
// the drop of a task whose transfer failed.

#include <cstdint>

#include "app/app_state.h"

namespace pagiro {

// The task's eventCallback, on the engine's thread: events that change a task
// are handed to the GUI thread through app.ui.handOver, and this returns once
// they have been handled there; the others are answered at once. Always 0.
int deliverEngineEvent(AppState& app, int eventType, int source, std::int64_t value, std::int64_t value2,
                       int taskId);

// The handling itself, on the GUI thread. Events are matched to tasks through
// the transfer identity the task's Download reports now. Always 0.
int onEngineEvent(AppState& app, int eventType, int source, std::int64_t value, std::int64_t value2, int taskId);

// The 1-based index of the first task whose Download reports this transfer
// identity; 0 when none does.
int findTaskByEngineId(AppState& app, int id);

// A size for the size column: "1023B", "1KB" up to "1024KB", "1.5MB" up to
// "1024.0MB", then "1.0GB"; no space before the unit.
Text formatSize(double bytes);

}  // namespace pagiro
