#pragma once
// The two ends of the program's life that belong to the shell: what runs once
// the window exists, and what runs after the message loop has ended.

#include "app/app_state.h"

namespace pagiro {

// Runs before any user input: starts the once-a-second progress refresh and
// gives the engine its global options.
void onWindowCreated(AppState& app);

// Runs once after the window has closed. The Ui must already refuse hand-overs
// (an engine thread may be waiting on it); every Download is destroyed in
// table order before the network clean-up.
void onProgramExit(AppState& app);

}  // namespace pagiro
