#pragma once
// "获取列表": from the address of an edition's viewer page to the rows of the
// section list.

#include "app/app_state.h"

namespace pagiro {

// Handler of a click on fetchListButton.
void onFetchListClicked(AppState& app);
// Fetches the section script at url and adds one row per section.
void readSectionScript(AppState& app, const Text& url);

}  // namespace pagiro
