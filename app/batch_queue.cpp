/*
 * Runs the batches one at a time on timer callbacks. enqueue puts a batch in line; startNext takes
 * the front one and waits beforeBatch; begin works out the page range and claims the section
 * folder; then requestPage and onPageDocument alternate, one page per fetch with an afterPage
 * pause after each, until end hands over to the next batch. The per-batch state (range_, folder_,
 * queued_, pageMissing_) is reset in startNext and read by every later step. A refused batch, or
 * one that left a page unqueued, is kept in unfinished_ from its first page until takeUnfinished
 * hands it back.
 */
#include "app/batch_queue.h"

#include <algorithm>
#include <utility>

namespace pagiro {

BatchQueue::BatchQueue(Ui& ui, const Origin& site, ViewFetch& fetch, OutputLayout& layout, TaskControl& tasks,
                       PageTracker& pages, BatchPacing pacing, Tell tell)
    : ui_(ui),
      site_(site),
      fetch_(fetch),
      layout_(layout),
      tasks_(tasks),
      pages_(pages),
      pacing_(pacing),
      tell_(std::move(tell)) {}

void BatchQueue::enqueue(Batch batch) {
    waiting_.push_back(std::move(batch));
    // Only an idle queue starts the batch here; otherwise end, or a refusal in begin, calls
    // startNext once the running batch is done.
    if (!current_) startNext();
}

std::vector<Batch> BatchQueue::pending() const {
    std::vector<Batch> pending;
    // Once its last page is asked for, a batch has nothing left to queue.
    if (current_ && !(range_ && current_->nextPage > range_->last)) pending.push_back(*current_);
    pending.insert(pending.end(), waiting_.begin(), waiting_.end());
    return pending;
}

void BatchQueue::startNext() {
    if (waiting_.empty()) return;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    // A new batch starts with no range and no count, and no page marked missing, so nothing
    // carries over from the batch before it.
    range_.reset();
    queued_ = 0;
    pageMissing_ = false;
    tell_(BatchBegan{current_->edition, current_->section});
    timer_ = ui_.startTimer(pacing_.beforeBatch, false, [this] { begin(); });
}

void BatchQueue::begin() {
    const Section& section = current_->section;
    range_ = pageRange(section);
    std::optional<Failure> refusal;
    std::vector<MovedAside> moved;
    // The checks run in order and the first refusal wins: a section whose start and end give no
    // page range, then a save folder another user holds, then a section folder that cannot be
    // claimed. Only claimSectionFolder fills folder_.
    if (!range_) {
        refusal = Failure{Cause::badContent, section.start + "-" + section.end};
    } else if (auto busy = layout_.lockSaveFolder()) {
        // Only the fileBusy cause gets reworded; any other lock failure is passed on as it came.
        refusal = busy->cause == Cause::fileBusy ? Failure{Cause::fileBusy, "保存位置正被另一个 Pagiro 使用"} : *busy;
    } else {
        refusal = layout_.claimSectionFolder(current_->edition, section, folder_, moved);
    }
    // Folders moved aside are told even when the batch is then refused.
    for (const MovedAside& aside : moved) tell_(FolderMovedAside{section.name, aside});
    if (refusal) {
        // A refused batch is kept with nextPage 0, so a later attempt starts from the section's
        // first page.
        unfinished_.push_back(Batch{current_->edition, section, 0});
        tell_(BatchRefused{current_->edition, section, *refusal});
        current_.reset();
        timer_.reset();
        startNext();
        return;
    }
    std::vector<PageKey> keys;
    for (int page = range_->first; page <= range_->last; ++page) keys.push_back(PageKey{folder_, page});
    // The whole section is expected even when an earlier run queued its
    // first pages: its PDF waits for them as for the rest.
    pages_.expectSection(current_->edition, section, folder_, std::move(keys));
    // A fresh batch has nextPage 0 and so starts at range_->first. One taken over at page 7 of
    // 1..10 goes on from 7.
    current_->nextPage = std::max(current_->nextPage, range_->first);
    requestPage();
}

void BatchQueue::requestPage() {
    if (current_->nextPage > range_->last) {
        end();
        return;
    }
    const int page = current_->nextPage;
    tell_(PageRequested{current_->section.name, page});
    // page is captured by value because nextPage only moves on once the document has been handled.
    fetch_.fetch(pageAddress(site_, current_->edition, current_->section, page),
                 [this, page](FetchResult result) { onPageDocument(page, std::move(result)); });
}

void BatchQueue::onPageDocument(int page, FetchResult result) {
    // A failed fetch, or a document with no tile prefix, both count as a missing page.
    const std::optional<std::string> prefix = result.failure ? std::nullopt : parseTilePrefix(result.text);
    const PageKey key{folder_, page};
    if (prefix) {
        // Files on disk count as done only for this page's own tile address.
        queueTiles(key, *prefix);
    } else {
        pageMissing_ = true;
        tell_(PageNotQueued{current_->section.name, key,
                            result.failure.value_or(Failure{Cause::badContent, "nextPagePreloadImageURL"})});
    }
    // The batch moves on to the next page whether or not this one was queued, after the afterPage
    // pause.
    ++current_->nextPage;
    timer_ = ui_.startTimer(pacing_.afterPage, false, [this] { requestPage(); });
}

void BatchQueue::queueTiles(const PageKey& page, const std::string& tilePrefix) {
    std::vector<MovedAside> moved;
    // claimPage may refuse the page, for example over a clash with what is on disk. Folders it
    // moved aside are told either way.
    const std::optional<Failure> unclaimed = layout_.claimPage(page, tilePrefix, moved);
    for (const MovedAside& aside : moved) tell_(FolderMovedAside{current_->section.name, aside});
    if (unclaimed) {
        pageMissing_ = true;
        tell_(PageNotQueued{current_->section.name, page, *unclaimed});
        return;
    }
    // A failure to make the page folder does not stop the page; it goes to tasks_.queue along with
    // the files.
    const std::optional<Failure> refusal = layout_.makePageFolder(page);
    std::vector<FileRequest> files;
    for (const TileRequest& tile : tileRequests(site_, tilePrefix)) {
        files.push_back(FileRequest{tile.url, layout_.tile(page, tile.row, tile.column),
                                    OutputLayout::tileName(tile.row, tile.column), current_->section.name, page.page});
    }
    std::vector<TaskId> tiles = tasks_.queue(files, refusal);
    // Every id returned counts, including tiles that were already in the list.
    queued_ += tiles.size();
    tell_(PageQueued{current_->section.name, page, tiles});
    // Last: the page is judged with its tiles already on their way.
    pages_.trackPage(page, current_->section.name, std::move(tiles));
}

// Hands the list over and leaves it empty, so each batch is returned only once.
std::vector<Batch> BatchQueue::takeUnfinished() { return std::exchange(unfinished_, {}); }

void BatchQueue::end() {
    // One missing page is enough to send the whole batch back, starting from page 0.
    if (pageMissing_) unfinished_.push_back(Batch{current_->edition, current_->section, 0});
    tell_(BatchEnded{current_->section, queued_});
    current_.reset();
    timer_.reset();
    startNext();
}

}  // namespace pagiro
