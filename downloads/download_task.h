#pragma once
// One file the program downloads: a record of the task table, shown as one row
// of the task list (task i is row i - 1).

#include <vector>

#include "downloads/engine/download_engine.h"
#include "web/text.h"

namespace pagiro {

// Values of DownloadTask::state, and the state image a row shows for them.
inline constexpr int taskRunning = 0;
inline constexpr int taskPaused = 1;
inline constexpr int taskFinished = 4;

struct DownloadTask {
    Text url;
    int engineId = 0;        // transfer identity of the last sizeKnown; also the row's item data
    int state = taskRunning;
    Text saveDir;            // ends in a separator
    Text fileName;
    std::int64_t totalBytes = 0;
    std::int64_t doneBytes = 0;
    Text progressText;
    int elapsedSeconds = 0;
    TaskParam param;         // kept for resuming
    Download engine;
    Bytes resumeData;
};

// Indexed from 1 by the logic: task i is taskTable[i - 1].
using TaskTable = std::vector<DownloadTask>;

}  // namespace pagiro
