#pragma once
// The end of a run: how many files were asked for, how many this run saved,
// how many were on disk before it, and each one that is not on disk, with its
// cause.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/app_events.h"
#include "app/console/resume_scan.h"
#include "app/run_ledger.h"
#include "downloads/task_list.h"

namespace pagiro {

struct DownloadSummary {
    std::size_t asked = 0;
    std::size_t saved = 0;        // by this run
    std::size_t foundOnDisk = 0;  // there before it began
    // One line per file that is not on disk ("<path>：<cause>"), and one per
    // page or section whose files were never queued.
    std::vector<std::string> missing;
    // Some file could not be written because the disk is full.
    bool diskFull = false;
    // Pages whose text was asked for (their image is there), and of them
    // those whose text could not be read: each is a line of missing too.
    std::size_t textsAsked = 0;
    std::size_t textsFailed = 0;
    std::chrono::steady_clock::duration elapsed{};
    // Until the last page's tiles settled: the speed is the download's, not
    // the reading's that may go on long after.
    std::chrono::steady_clock::duration downloading{};
    std::int64_t bytesReceived = 0;

    std::size_t failed() const { return asked - saved - foundOnDisk; }
    bool complete() const { return missing.empty() && saved + foundOnDisk == asked; }
};

// The run as pagiro-get tells it at the end, read from the run ledger: what
// was asked (42 tiles and one image for every page of the sections' page
// ranges, whether or not a page got as far as queuing them, one PDF a section,
// and the whole paper's PDF when it was asked for), and what became of it.
class OutputLayout;

class DownloadRecord {
public:
    using Clock = std::chrono::steady_clock;

    explicit DownloadRecord(std::filesystem::path saveFolder);

    // Before the first batch: the account of the run, and what an earlier
    // run left.
    void startFrom(const TaskList& tasks, const RunLedger& ledger, FoundOnDisk found);
    // Tiles whose ".tmp" an earlier run left are told as they are queued.
    void note(const AppEvent& event);
    DownloadSummary summarize(const TaskList& tasks) const;

    // Tiles were received in this run: not those on disk before it, nor
    // what their ".tmp" held.
    std::int64_t bytesReceived(const TaskList& tasks) const;
    // The text of a page whose image is there, as the summary counts it.
    void summarizeText(const RunLedger::Page& page, const OutputLayout& layout, DownloadSummary& summary) const;

private:
    void summarizeSection(const RunLedger::Section& section, const TaskList& tasks, DownloadSummary& summary) const;
    void summarizeEdition(const RunLedger::Run& run, DownloadSummary& summary) const;

    const std::filesystem::path saveFolder_;
    const Clock::time_point started_ = Clock::now();
    std::optional<Clock::time_point> lastPageSettled_;
    const TaskList* tasks_ = nullptr;
    const RunLedger* ledger_ = nullptr;
    FoundOnDisk found_;
    // By task id: what the ".tmp" of a tile that goes on held.
    std::unordered_map<std::uint64_t, std::int64_t> partialBytes_;
};

// Quiet: only the lines of what is missing. Otherwise the counts first:
//   共 N 个文件：已保存 M 个，已在磁盘上 K 个，失败 F 个
//   文字 T 页：失败 X 页                 (when texts were asked for)
//   用时 1 分 05 秒，收到 12.3 MB，平均 190 KB/s (the download's speed)
// then "失败 " and each missing line.
void printSummary(std::ostream& out, const DownloadSummary& summary, bool quiet);

// "继续 N 个未完成的文件，M 个已在磁盘上" for a run that finds an earlier one's
// work; "全部 N 个文件已在磁盘上" when it finds all of it.
std::string resumeLine(std::size_t filesAsked, const FoundOnDisk& found);

}  // namespace pagiro
