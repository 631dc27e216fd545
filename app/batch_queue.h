#pragma once
// "批量下载此页": one batch at a time, paced by timers. A batch asked for while
// another runs waits in line behind it, with the section and edition it was
// asked for. Each page's document gives where its tiles are; the tiles go to
// the tasks and the page to the tracker.

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_events.h"
#include "app/batch.h"
#include "app/hand_over.h"
#include "app/page_tracker.h"
#include "app/task_control.h"
#include "batch/output_layout.h"
#include "batch/page_plan.h"
#include "web/origin.h"

namespace pagiro {

struct BatchPacing {
    std::chrono::milliseconds beforeBatch{2000};  // before the section is read
    std::chrono::milliseconds afterPage{1000};
};

class BatchQueue {
public:
    BatchQueue(Ui& ui, const Origin& site, ViewFetch& fetch, OutputLayout& layout, TaskControl& tasks,
               PageTracker& pages, BatchPacing pacing, Tell tell);

    void enqueue(Batch batch);
    // Whether a batch is queuing or waiting.
    bool busy() const { return current_.has_value() || !waiting_.empty(); }
    // What is still to queue, in order: the batch being queued from the page
    // it has reached, then those waiting.
    std::vector<Batch> pending() const;
    // The batches that were refused or left a page unqueued since the last
    // call, each from its first page: "全部开始" asks for them again.
    std::vector<Batch> takeUnfinished();
    bool hasUnfinished() const { return !unfinished_.empty(); }

private:
    void startNext();
    void begin();
    void requestPage();
    void onPageDocument(int page, FetchResult result);
    void queueTiles(const PageKey& page, const std::string& tilePrefix);
    void end();

    Ui& ui_;
    const Origin& site_;
    ViewFetch& fetch_;
    OutputLayout& layout_;
    TaskControl& tasks_;
    PageTracker& pages_;
    const BatchPacing pacing_;
    const Tell tell_;

    std::deque<Batch> waiting_;
    std::optional<Batch> current_;
    std::optional<PageRange> range_;
    std::filesystem::path folder_;
    std::size_t queued_ = 0;  // tiles this batch asked for, new or already in the list
    bool pageMissing_ = false;  // a page of this batch could not be queued
    std::vector<Batch> unfinished_;
    std::unique_ptr<Timer> timer_;
};

}  // namespace pagiro
