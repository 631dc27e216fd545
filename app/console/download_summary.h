#pragma once
// The end of a run: how many tiles were asked for, how many are on disk, and
// each one that is not, with its cause. A tile is asked for when its section
// was: 42 for every page of the section's page range, whether or not its page
// ever got as far as queuing them.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "app/console/batch_ledger.h"
#include "catalogue/section.h"
#include "downloads/task_list.h"

namespace pagiro {

struct DownloadSummary {
    std::size_t asked = 0;
    std::size_t onDisk = 0;
    // One line per missing tile ("<path>：<cause>"), per page that queued
    // fewer than its tiles, and per section that could not be read.
    std::vector<std::string> missing;

    bool complete() const { return missing.empty() && onDisk == asked; }
};

// batches[i] is the section the i-th batch was asked for.
DownloadSummary summarize(const std::vector<Section>& batches, const BatchLedger& ledger, const TaskList& tasks);

// "共 N 个文件：已保存 M 个，失败 K 个", then "失败 " and each missing line.
void printSummary(std::ostream& out, const DownloadSummary& summary);

}  // namespace pagiro
