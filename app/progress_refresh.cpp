#include "app/progress_refresh.h"

namespace pagiro {

void refreshProgress(TaskList& tasks, const std::vector<DownloadProgress>& progress) {
    for (const DownloadProgress& numbers : progress) {
        const Task* task = tasks.findByDownload(numbers.id);
        // A pause or a failure on its way may already have settled the task.
        if (!task || task->state != TaskState::running) continue;
        tasks.update(task->id, [&](Task& t) {
            t.bytesDone = numbers.bytesDone;
            if (numbers.total >= 0) t.total = numbers.total;
            t.speed = numbers.bytesSinceLastPoll;
            // Only time spent receiving counts, not the wait for a free slot.
            if (numbers.bytesDone > 0) ++t.elapsedSeconds;
        });
    }
}

}  // namespace pagiro
