#pragma once
// The once-a-second refresh of the task list's numbers from what the engine
// reports. Apart from App so that its cost over 10,000 tasks can be measured
// alone.

#include <vector>

#include "downloads/engine/download_engine.h"
#include "downloads/task_list.h"

namespace pagiro {

// Only downloads a task still holds count; the others were paused or deleted
// since the engine counted them.
void refreshProgress(TaskList& tasks, const std::vector<DownloadProgress>& progress);

}  // namespace pagiro
