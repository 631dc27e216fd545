#pragma once
// Every file the program downloads is one Task, kept in a TaskList in the
// order queued and found by its id. The window's list is a view of it: rows
// are tasks, in this order, and the numbers are read from the tasks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/failure.h"
#include "downloads/engine/download_engine.h"

namespace pagiro {

enum class TaskId : std::uint64_t {};

enum class TaskState { waiting, running, paused, finished, failed };

struct Task {
    TaskId id{};
    std::string url;
    std::filesystem::path target;   // the final file
    std::string name;               // shown: the file name
    std::string section;            // shown: the section and page the file belongs to; may be empty
    int page = 0;
    TaskState state = TaskState::waiting;
    std::int64_t bytesDone = 0;
    std::int64_t total = -1;        // -1 until the size is known
    std::int64_t speed = 0;         // bytes in the last second
    std::int64_t elapsedSeconds = 0;
    std::optional<Failure> failure; // set while failed
    DownloadId download{};          // the engine's, from the first start to removal; 0 before it and once finished
};

// Rows next to each other, as they were before a removal.
struct RowBlock {
    std::size_t first = 0;
    std::size_t count = 0;
};

// Told of every change, after it, on the thread that owns the list.
class TaskListListener {
public:
    virtual void tasksInserted(std::size_t firstRow, std::size_t count) = 0;
    virtual void taskChanged(std::size_t row) = 0;
    // Every block of one removal at once, first row first.
    virtual void tasksRemoved(std::span<const RowBlock> blocks) = 0;

protected:
    ~TaskListListener() = default;
};

class TaskList {
public:
    void setListener(TaskListListener* listener) { listener_ = listener; }

    // Appends, giving each task a new id; one notification for the batch.
    std::vector<TaskId> add(std::vector<Task> tasks);
    void remove(TaskId id);
    // Removes every task picked, in one pass and one notification; the ids
    // removed, in row order. pick sees each task once and must not read the
    // list, which is being compacted meanwhile.
    std::vector<TaskId> removeIf(const std::function<bool(const Task&)>& pick);

    std::size_t size() const { return tasks_.size(); }
    const Task& at(std::size_t row) const { return tasks_[row]; }
    std::optional<std::size_t> rowOf(TaskId id) const;
    const Task* find(TaskId id) const;
    const Task* findByDownload(DownloadId download) const;
    // The task that owns this target file, if any.
    const Task* findByTarget(const std::filesystem::path& target) const;

    // Changes one task and tells the listener. The change must leave the id
    // and the target alone; the download index and the state counts follow
    // whatever it does to the rest.
    template <class Change>
    void update(TaskId id, Change&& change) {
        const auto row = rowOf(id);
        if (!row) return;
        Task& task = tasks_[*row];
        const DownloadId downloadBefore = task.download;
        const TaskState stateBefore = task.state;
        change(task);
        reindex(task, downloadBefore, stateBefore);
        if (listener_) listener_->taskChanged(*row);
    }

    // Kept as the tasks change: O(1).
    std::size_t count(TaskState state) const { return counts_[static_cast<std::size_t>(state)]; }

private:
    void reindex(const Task& task, DownloadId downloadBefore, TaskState stateBefore);
    // Drops the task from the indexes and the counts, before it leaves tasks_.
    void forget(const Task& task);

    std::vector<Task> tasks_;  // ids ascend with the rows
    std::unordered_map<std::uint64_t, TaskId> byDownload_;
    std::unordered_map<std::string, TaskId> byTarget_;
    std::array<std::size_t, 5> counts_{};
    std::uint64_t nextId_ = 1;
    TaskListListener* listener_ = nullptr;
};

}  // namespace pagiro
