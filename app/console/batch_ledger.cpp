/*
 * Records, for each batch, the tasks inserted into the watched TaskList, using the begun-batch
 * counter to pick which batch they belong to. attach replaces any earlier list, and detach, also
 * run by the destructor, unhooks the listener so the list holds no pointer to a gone ledger.
 */
#include "app/console/batch_ledger.h"

namespace pagiro {

BatchLedger::BatchLedger(std::function<std::size_t()> batchesBegun) : batchesBegun_(std::move(batchesBegun)) {}

BatchLedger::~BatchLedger() { detach(); }

void BatchLedger::attach(TaskList& tasks) {
    detach();
    tasks_ = &tasks;
    tasks.setListener(this);
}

void BatchLedger::detach() {
    if (tasks_) tasks_->setListener(nullptr);
    tasks_ = nullptr;
}

const std::vector<QueuedTile>& BatchLedger::tilesOf(std::size_t batch) const {
    static const std::vector<QueuedTile> none;
    // A static empty vector stands for any batch index beyond those recorded.
    return batch < batches_.size() ? batches_[batch] : none;
}

void BatchLedger::tasksInserted(std::size_t firstRow, std::size_t count) {
    const std::size_t begun = batchesBegun_();
    // Tasks are only ever queued by a batch that has begun.
    if (begun == 0 || !tasks_) return;
    // Growing to begun gives batches that queued nothing their own empty entry, so the index
    // matches the count.
    if (batches_.size() < begun) batches_.resize(begun);
    std::vector<QueuedTile>& tiles = batches_[begun - 1];
    for (std::size_t row = firstRow; row < firstRow + count; ++row) {
        const Task& task = tasks_->at(row);
        tiles.push_back(QueuedTile{task.id, task.target});
    }
}

}  // namespace pagiro
