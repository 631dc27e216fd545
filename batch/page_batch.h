#pragma once
// "批量下载此页": every page of the selected section becomes 42 tile tasks.

#include "app/app_state.h"

namespace pagiro {

// Handler of batchDownloadItem.
void queueSectionPages(AppState& app);
// Fetches one page's viewer document and queues its 42 tiles.
void queuePageTiles(AppState& app, const Text& pageUrl, const Text& sectionName, const Text& pageText);

}  // namespace pagiro
