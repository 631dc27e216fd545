#pragma once
// Which tiles each batch queued: App queues one batch at a time and begins
// each one by showing the downloads, so every task inserted after the n-th
// begin belongs to the n-th batch. Kept by id and target, so a task deleted
// since is still counted as asked for.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "downloads/task_list.h"

namespace pagiro {

struct QueuedTile {
    TaskId id;
    std::filesystem::path target;
};

class BatchLedger final : public TaskListListener {
public:
    // batchesBegun: how many batches have begun so far.
    explicit BatchLedger(std::function<std::size_t()> batchesBegun);
    ~BatchLedger();
    BatchLedger(const BatchLedger&) = delete;
    BatchLedger& operator=(const BatchLedger&) = delete;

    // Listens to tasks until destroyed; tasks must outlive it or be detached first.
    void attach(TaskList& tasks);
    void detach();

    // The tiles batch index (from 0) queued; empty for one that queued none.
    const std::vector<QueuedTile>& tilesOf(std::size_t batch) const;

    void tasksInserted(std::size_t firstRow, std::size_t count) override;
    void taskChanged(std::size_t) override {}
    void taskRemoved(std::size_t) override {}

private:
    std::function<std::size_t()> batchesBegun_;
    TaskList* tasks_ = nullptr;
    std::vector<std::vector<QueuedTile>> batches_;
};

}  // namespace pagiro
