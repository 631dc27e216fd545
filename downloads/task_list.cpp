/*
 * Keeps every task in one vector, with rows in ascending id order, plus two hash indexes (engine
 * download value, target path) and a count per state. add, remove, removeIf and update keep all of
 * these in step and then tell the listener once, if one is set. forget takes a task out of the
 * indexes and counts before it leaves the vector, and reindex corrects them after update's change.
 * rowOf finds a row by binary search over ids, and each find function goes from an index through
 * rowOf to the row.
 */
#include "downloads/task_list.h"

#include <algorithm>

namespace pagiro {

std::vector<TaskId> TaskList::add(std::vector<Task> tasks) {
    std::vector<TaskId> ids;
    if (tasks.empty()) return ids;
    ids.reserve(tasks.size());
    // New rows start where the old ones ended; with 3 tasks and 2 added, the listener hears
    // tasksInserted(3, 2).
    const std::size_t firstRow = tasks_.size();
    for (Task& task : tasks) {
        task.id = TaskId{nextId_++};
        ids.push_back(task.id);
        byTarget_[task.target.native()] = task.id;
        // A download value of 0 means the engine holds no transfer for the task, so it is not
        // indexed.
        if (task.download.value != 0) byDownload_[task.download.value] = task.id;
        ++counts_[static_cast<std::size_t>(task.state)];
        tasks_.push_back(std::move(task));
    }
    if (listener_) listener_->tasksInserted(firstRow, ids.size());
    return ids;
}

void TaskList::remove(TaskId id) {
    const auto row = rowOf(id);
    if (!row) return;
    forget(tasks_[*row]);
    // forget runs first because it reads the task's target, download and state, which are gone
    // once the row is erased.
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(*row));
    const RowBlock block{*row, 1};
    if (listener_) listener_->tasksRemoved({&block, 1});
}

std::vector<TaskId> TaskList::removeIf(const std::function<bool(const Task&)>& pick) {
    std::vector<TaskId> removed;
    std::vector<RowBlock> blocks;
    std::size_t kept = 0;
    for (std::size_t row = 0; row < tasks_.size(); ++row) {
        Task& task = tasks_[row];
        if (!pick(task)) {
            // Kept tasks slide down over picked ones; the moved-from tail is cut off after the
            // loop.
            if (kept != row) tasks_[kept] = std::move(task);
            ++kept;
            continue;
        }
        forget(task);
        removed.push_back(task.id);
        // Blocks use row numbers from before the removal: picked rows 2, 3 and 5 give {2, 2} and
        // {5, 1}.
        if (!blocks.empty() && blocks.back().first + blocks.back().count == row) {
            ++blocks.back().count;
        } else {
            blocks.push_back({row, 1});
        }
    }
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(kept), tasks_.end());
    if (listener_ && !blocks.empty()) listener_->tasksRemoved(blocks);
    return removed;
}

void TaskList::forget(const Task& task) {
    byTarget_.erase(task.target.native());
    if (task.download.value != 0) byDownload_.erase(task.download.value);
    --counts_[static_cast<std::size_t>(task.state)];
}

// The binary search depends on ids ascending with the rows, which add keeps by handing out ever
// larger ids at the end.
std::optional<std::size_t> TaskList::rowOf(TaskId id) const {
    // Rows keep the order of their ids, which only ever grow.
    const auto found = std::lower_bound(tasks_.begin(), tasks_.end(), id,
                                        [](const Task& task, TaskId wanted) { return task.id < wanted; });
    if (found == tasks_.end() || found->id != id) return std::nullopt;
    return static_cast<std::size_t>(found - tasks_.begin());
}

const Task* TaskList::find(TaskId id) const {
    const auto row = rowOf(id);
    return row ? &tasks_[*row] : nullptr;
}

const Task* TaskList::findByDownload(DownloadId download) const {
    const auto found = byDownload_.find(download.value);
    return found == byDownload_.end() ? nullptr : find(found->second);
}

const Task* TaskList::findByTarget(const std::filesystem::path& target) const {
    const auto found = byTarget_.find(target.native());
    return found == byTarget_.end() ? nullptr : find(found->second);
}

void TaskList::reindex(const Task& task, DownloadId downloadBefore, TaskState stateBefore) {
    if (task.state != stateBefore) {
        --counts_[static_cast<std::size_t>(stateBefore)];
        ++counts_[static_cast<std::size_t>(task.state)];
    }
    // An unchanged download means both index entries are already right.
    if (task.download == downloadBefore) return;
    if (downloadBefore.value != 0) byDownload_.erase(downloadBefore.value);
    if (task.download.value != 0) byDownload_[task.download.value] = task.id;
}

}  // namespace pagiro
