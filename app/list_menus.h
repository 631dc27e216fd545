#pragma once
// Right-clicks in the two lists open their popup menus. The click has already
// selected the row under the mouse, or cleared the selection, by the time
// these run.

#include "app/app_state.h"

namespace pagiro {

// sectionMenu only while a section is selected: its one item needs a row.
void onSectionListRightClick(AppState& app);
// taskMenu always; its items cope with a missing selection.
void onTaskListRightClick(AppState& app);

}  // namespace pagiro
