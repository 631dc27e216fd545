#pragma once
// The two one-second timers of the task list: the progress refresh and the
// completion watch, and the time format they share with the task commands.

#include "app/app_state.h"

namespace pagiro {

// Handler of progressTimer: progress, speed, remaining and elapsed time of
// every task.
void progressTick(AppState& app);

// Handler of completionTimer: once every row (two at least) shows 100 in its
// progress column, stops the timer and announces it in the status bar, with
// the number of tasks dropped by a failed transfer since the watch started.
void completionTick(AppState& app);

// Starts completionTimer for a newly queued batch. The count of dropped tasks
// starts again from 0 when the watch was not running; a watch that runs keeps
// its count and its rhythm.
void startCompletionWatch(AppState& app);

// "HH:MM:SS", each field two digits, hours wrapping at 60; "--:--:--" for 0
// and for a negative count.
Text formatHms(int seconds);

}  // namespace pagiro
