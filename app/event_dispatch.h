#pragma once
// The one place where a window event meets the handler that answers it.

#include "app/app_state.h"
#include "app/ui_event.h"

namespace pagiro {

// Runs the event's handler to its end on the calling (GUI) thread.
void dispatchUiEvent(AppState& app, UiEvent event);

}  // namespace pagiro
