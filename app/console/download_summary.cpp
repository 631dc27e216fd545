/*
 * Builds the end-of-run account for pagiro-get from the run ledger and task list. Each tile, page
 * image, page text, section PDF and edition PDF that was asked for is counted as saved by this
 * run, found on disk beforehand, or missing with a one-line cause, and a full disk behind any of
 * them is flagged. startFrom must hand over the tasks, ledger and resume scan before note can
 * track partial ".tmp" sizes; note also keeps the time of the last settled page. summarize reads
 * all of this, and printSummary and resumeLine turn the counts into printed lines.
 */
#include "app/console/download_summary.h"

#include <algorithm>
#include <system_error>

#include "base/file_system.h"
#include "base/format.h"
#include "base/page_grid.h"
#include "batch/output_layout.h"
#include "batch/page_plan.h"

namespace pagiro {
namespace {

// A plain integer key for partialBytes_.
std::uint64_t keyOf(TaskId id) { return static_cast<std::uint64_t>(id); }

// The checks go in order: no task, then a finished task whose file is gone (onDisk already
// failed), then a recorded failure, else still unfinished.
std::string causeOf(const Task* task) {
    if (!task) return "已删除";
    if (task->state == TaskState::finished) return "文件不在磁盘上";
    if (task->failure) return describe(*task->failure);
    return "未完成";
}

bool isFile(const std::filesystem::path& path) {
    // With the error_code overload, a missing path or unreadable folder gives false instead of
    // throwing.
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

bool onDisk(const Task* task) { return task && task->state == TaskState::finished && isFile(task->target); }

std::string pageName(const std::string& section, int page) {
    return section + " 第 " + std::to_string(page) + " 页";
}

std::string files(std::size_t count) { return std::to_string(count) + " 个文件"; }

// "12 秒", "1 分 05 秒", "2 小时 03 分 04 秒".
std::string duration(std::chrono::steady_clock::duration elapsed) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const auto twoDigits = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    // Seconds truncate toward zero; 65 s gives "1 分 05 秒" and 3725 s gives 3725/3600 = 1, 3725/60
    // % 60 = 2, 3725 % 60 = 5, so "1 小时 02 分 05 秒".
    if (seconds < 60) return std::to_string(seconds) + " 秒";
    if (seconds < 3600) return std::to_string(seconds / 60) + " 分 " + twoDigits(seconds % 60) + " 秒";
    return std::to_string(seconds / 3600) + " 小时 " + twoDigits(seconds / 60 % 60) + " 分 " +
           twoDigits(seconds % 60) + " 秒";
}

}  // namespace

DownloadRecord::DownloadRecord(std::filesystem::path saveFolder) : saveFolder_(std::move(saveFolder)) {}

void DownloadRecord::startFrom(const TaskList& tasks, const RunLedger& ledger, FoundOnDisk found) {
    tasks_ = &tasks;
    ledger_ = &ledger;
    found_ = std::move(found);
}

void DownloadRecord::note(const AppEvent& event) {
    // Every settled page moves the mark forward, so it ends at the last one.
    if (std::holds_alternative<PageSettled>(event)) lastPageSettled_ = Clock::now();
    const auto* queued = std::get_if<PageQueued>(&event);
    // Before startFrom there are no tasks to look up, so queued pages are not noted.
    if (!queued || !tasks_) return;
    // Told before their transfers have had a turn: what a ".tmp" holds now
    // was there before this run.
    for (const TaskId id : queued->tiles) {
        const Task* task = tasks_->find(id);
        // Tiles already finished are not downloading again, so their ".tmp" size is not kept.
        if (!task || task->state == TaskState::finished) continue;
        if (const auto partial = found_.partialTiles.find(task->target); partial != found_.partialTiles.end()) {
            partialBytes_.insert_or_assign(keyOf(id), partial->second);
        }
    }
}

std::int64_t DownloadRecord::bytesReceived(const TaskList& tasks) const {
    std::int64_t bytes = 0;
    for (std::size_t row = 0; row < tasks.size(); ++row) {
        const Task& task = tasks.at(row);
        // Tiles found on disk before the run add no bytes.
        if (ledger_ && ledger_->tileFound(task.id)) continue;
        const auto partial = partialBytes_.find(keyOf(task.id));
        // A download that had to start again from zero received all it holds.
        const std::int64_t before = partial == partialBytes_.end() ? 0 : partial->second;
        // If a ".tmp" held 300 bytes and the task now has 1000, this run received 700; with only
        // 200 done, the transfer restarted, so all 200 count.
        bytes += task.bytesDone >= before ? task.bytesDone - before : task.bytesDone;
    }
    return bytes;
}

void DownloadRecord::summarizeSection(const RunLedger::Section& entry, const TaskList& tasks,
                                      DownloadSummary& summary) const {
    const Section& section = entry.section;
    const std::size_t asked = RunLedger::filesOf(entry);
    // diskFull only ever turns on: one full-disk cause among any missing lines is enough.
    const auto missing = [&summary](std::string line, const std::optional<Failure>& cause) {
        summary.missing.push_back(std::move(line));
        summary.diskFull = summary.diskFull || (cause && cause->cause == Cause::diskFull);
    };
    // A refused or invalid section gives a single line for all its files; an invalid range is
    // named first because entry.refused may be empty then.
    if (entry.refused || !entry.validRange) {
        const std::string why = !entry.validRange ? "页码范围无效（" + section.start + " – " + section.end + "）"
                                                  : describe(*entry.refused);
        missing(section.name + "：" + files(asked) + "没有加入下载（" + why + "）", entry.refused);
        return;
    }
    const OutputLayout layout(saveFolder_);
    const auto isOnDisk = [](const RunLedger::Output* output) {
        return output && output->made() && isFile(output->place.path);
    };
    std::size_t pagesWithoutImage = 0;
    for (const RunLedger::Page& page : entry.pages) {
        // A page never told or not queued counts toward the PDF's missing pages, with one line for
        // its tiles and image.
        if (!page.told || page.notQueued) {
            ++pagesWithoutImage;
            missing(pageName(section.name, page.number) + "：" + files(tilesPerPage + 1) + "没有加入下载（" +
                        (page.notQueued ? describe(*page.notQueued) : "未完成") + "）",
                    page.notQueued);
            continue;
        }
        for (const TaskId id : page.tiles) {
            const Task* task = tasks.find(id);
            if (onDisk(task)) {
                // A tile on disk counts as found when the ledger saw it before the run, otherwise
                // as saved here.
                ++(ledger_->tileFound(id) ? summary.foundOnDisk : summary.saved);
                continue;
            }
            missing(utf8FromPath(task ? task->target : std::filesystem::path{}) + "：" + causeOf(task),
                    task ? task->failure : std::nullopt);
        }
        // Without a page image asked for, neither the image nor the page's text is counted.
        if (!entry.asked.has(OutputKind::pageImage)) continue;
        const std::filesystem::path image = layout.pageImage(page.key);
        const RunLedger::Output* written = ledger_->output(image);
        if (isOnDisk(written)) {
            ++(written->state == RunLedger::State::found ? summary.foundOnDisk : summary.saved);
            // Text is counted only for pages whose image is on disk.
            summarizeText(page, layout, summary);
            continue;
        }
        ++pagesWithoutImage;
        std::string why = "没有拼接";
        const std::optional<Failure> failure = written ? written->failure : std::nullopt;
        if (failure) {
            why = "无法拼接：" + describe(*failure);
        } else if (page.settled && page.failedTiles > 0) {
            why += "（" + std::to_string(page.failedTiles) + " 个文件下载失败）";
        }
        missing(utf8FromPath(image) + "：" + why, failure);
    }
    if (!entry.asked.has(OutputKind::sectionPdf)) return;
    // No page was told of: there is no section folder to name the PDF by.
    if (entry.folder.empty()) {
        missing(section.name + " 的 PDF：没有生成", std::nullopt);
        return;
    }
    const std::filesystem::path pdf = layout.sectionPdf(entry.folder);
    const RunLedger::Output* written = ledger_->output(pdf);
    if (isOnDisk(written)) {
        ++(written->state == RunLedger::State::found ? summary.foundOnDisk : summary.saved);
    } else if (written && written->failure) {
        missing(utf8FromPath(pdf) + "：" + describe(*written->failure), written->failure);
    } else {
        // For example, a section where 2 pages lack an image reads "没有生成（2 页没有整页图片）".
        missing(utf8FromPath(pdf) + "：没有生成（" + std::to_string(pagesWithoutImage) + " 页没有整页图片）",
                std::nullopt);
    }
}

void DownloadRecord::summarizeText(const RunLedger::Page& page, const OutputLayout& layout,
                                   DownloadSummary& summary) const {
    const std::filesystem::path file = layout.pageText(page.key);
    const RunLedger::Output* text = ledger_->output(file);
    // Not asked for: recognition is off.
    if (!text) return;
    // textsAsked counts every page that has a text output in the ledger, and textsFailed those of
    // them not made, each with a missing line.
    ++summary.textsAsked;
    if (text->made()) return;
    ++summary.textsFailed;
    const std::optional<Failure>& failure = text->failure;
    summary.missing.push_back(utf8FromPath(file) + "：" +
                              (failure ? "无法识别文字：" + describe(*failure) : "没有识别文字"));
    summary.diskFull = summary.diskFull || (failure && failure->cause == Cause::diskFull);
}

void DownloadRecord::summarizeEdition(const RunLedger::Run& run, DownloadSummary& summary) const {
    if (!run.editionPdf) return;
    const RunLedger::Output* pdf = ledger_->editionPdf(run.edition);
    const std::string name = "整期 PDF";
    // A ledger with no entry yet and one still pending are both told as never made.
    if (!pdf || pdf->state == RunLedger::State::pending) {
        summary.missing.push_back(name + "：没有生成");
    } else if (pdf->state == RunLedger::State::notMade) {
        summary.missing.push_back(name + " 未生成：" + std::to_string(pdf->pagesMissing) + " 页缺失");
    } else if (pdf->state == RunLedger::State::failed && pdf->failure) {
        summary.missing.push_back(utf8FromPath(pdf->place.path) + "：" + describe(*pdf->failure));
        summary.diskFull = summary.diskFull || pdf->failure->cause == Cause::diskFull;
    } else if (!isFile(pdf->place.path)) {
        summary.missing.push_back(utf8FromPath(pdf->place.path) + "：文件不在磁盘上");
    } else {
        ++(pdf->state == RunLedger::State::found ? summary.foundOnDisk : summary.saved);
    }
}

DownloadSummary DownloadRecord::summarize(const TaskList& tasks) const {
    DownloadSummary summary;
    if (ledger_) {
        summary.asked = ledger_->filesAsked();
        // Section lines come before edition lines in missing, in the ledger's order.
        for (const RunLedger::Section& section : ledger_->sections()) summarizeSection(section, tasks, summary);
        for (const RunLedger::Run& run : ledger_->runs()) summarizeEdition(run, summary);
    }
    summary.elapsed = Clock::now() - started_;
    // With no page settled, the download's time is the whole elapsed time.
    summary.downloading = lastPageSettled_ ? *lastPageSettled_ - started_ : summary.elapsed;
    summary.bytesReceived = bytesReceived(tasks);
    return summary;
}

void printSummary(std::ostream& out, const DownloadSummary& summary, bool quiet) {
    if (!quiet) {
        out << "共 " << summary.asked << " 个文件：已保存 " << summary.saved << " 个，";
        if (summary.foundOnDisk > 0) out << "已在磁盘上 " << summary.foundOnDisk << " 个，";
        out << "失败 " << summary.failed() << " 个" << std::endl;
        if (summary.textsAsked > 0) {
            out << "文字 " << summary.textsAsked << " 页：已识别 " << summary.textsAsked - summary.textsFailed
                << " 页，失败 " << summary.textsFailed << " 页" << std::endl;
        }
        const double seconds = std::chrono::duration<double>(summary.downloading).count();
        // Zero seconds gives an average of 0 rather than a division by zero.
        const auto average =
            seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(summary.bytesReceived) / seconds) : 0;
        out << "用时 " << duration(summary.elapsed) << "，收到 " << formatAmount(summary.bytesReceived) << "，平均 "
            << formatRate(average) << std::endl;
    }
    // Missing lines print even when quiet; they are all quiet leaves.
    for (const std::string& line : summary.missing) out << "失败 " << line << std::endl;
}

std::string resumeLine(std::size_t filesAsked, const FoundOnDisk& found) {
    // Checking this first keeps the unsigned subtraction below from going under zero; 100 asked
    // with 30 found gives "继续 70 个未完成的文件，30 个已在磁盘上".
    if (found.files >= filesAsked) return "全部 " + std::to_string(filesAsked) + " 个文件已在磁盘上";
    return "继续 " + std::to_string(filesAsked - found.files) + " 个未完成的文件，" +
           std::to_string(found.files) + " 个已在磁盘上";
}

}  // namespace pagiro
