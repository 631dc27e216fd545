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

std::uint64_t keyOf(TaskId id) { return static_cast<std::uint64_t>(id); }

std::string causeOf(const Task* task) {
    if (!task) return "已删除";
    if (task->state == TaskState::finished) return "文件不在磁盘上";
    if (task->failure) return describe(*task->failure);
    return "未完成";
}

bool isFile(const std::filesystem::path& path) {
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
    if (seconds < 60) return std::to_string(seconds) + " 秒";
    if (seconds < 3600) return std::to_string(seconds / 60) + " 分 " + twoDigits(seconds % 60) + " 秒";
    return std::to_string(seconds / 3600) + " 小时 " + twoDigits(seconds / 60 % 60) + " 分 " +
           twoDigits(seconds % 60) + " 秒";
}

}  // namespace

DownloadRecord::DownloadRecord(std::filesystem::path saveFolder) : saveFolder_(std::move(saveFolder)) {}

void DownloadRecord::startFrom(const TaskList& tasks, FoundOnDisk found) {
    tasks_ = &tasks;
    found_ = std::move(found);
}

DownloadRecord::Page* DownloadRecord::addPage(const PageKey& key) {
    if (batches_.empty()) return nullptr;
    Page& page = batches_.back().pages.emplace_back();
    page.key = key;
    return &page;
}

template <class Change>
void DownloadRecord::forSection(const std::filesystem::path& sectionFolder, Change&& change) {
    for (Batch& batch : batches_) {
        if (!batch.pages.empty() && batch.pages.front().key.sectionFolder == sectionFolder) change(batch);
    }
}

void DownloadRecord::note(const AppEvent& event) {
    std::visit(Overloaded{
                   [&](const BatchBegan& e) {
                       Batch batch;
                       batch.section = e.section;
                       batches_.push_back(std::move(batch));
                   },
                   [&](const BatchRefused& e) {
                       if (!batches_.empty()) batches_.back().refused = e.failure;
                   },
                   [&](const PageQueued& e) {
                       if (Page* page = addPage(e.page)) page->tiles = e.tiles;
                       noteQueued(e);
                   },
                   [&](const PageNotQueued& e) {
                       if (Page* page = addPage(e.page)) page->notQueued = e.failure;
                   },
                   [&](const PageSettled& e) {
                       // The same page may settle again, asked for by a later batch.
                       for (Batch& batch : batches_) {
                           for (Page& page : batch.pages) {
                               if (page.key != e.report.page) continue;
                               page.settled = true;
                               page.failedTiles = e.report.failedTiles;
                               page.imageOnDisk = !e.report.image.empty();
                               page.imageFound = e.report.imageFound;
                               page.imageFailure = e.report.imageFailure;
                           }
                       }
                   },
                   [&](const SectionPdfWritten& e) {
                       forSection(e.sectionFolder, [&](Batch& batch) {
                           batch.pdfOnDisk = true;
                           batch.pdfFound = e.found;
                           batch.pdfFailure.reset();
                       });
                   },
                   [&](const SectionPdfFailed& e) {
                       forSection(e.sectionFolder, [&](Batch& batch) { batch.pdfFailure = e.failure; });
                   },
                   [](const auto&) {},
               },
               event);
}

// Told as the tiles are queued, before their transfers have had a turn: a
// tile finished now was on disk before this run.
void DownloadRecord::noteQueued(const PageQueued& queued) {
    if (!tasks_) return;
    for (const TaskId id : queued.tiles) {
        const Task* task = tasks_->find(id);
        if (!task) continue;
        if (task->state == TaskState::finished) {
            tilesFound_.insert(keyOf(id));
        } else if (const auto partial = found_.partialTiles.find(task->target); partial != found_.partialTiles.end()) {
            partialBytes_.insert_or_assign(keyOf(id), partial->second);
        }
    }
}

std::int64_t DownloadRecord::bytesReceived(const TaskList& tasks) const {
    std::int64_t bytes = 0;
    for (std::size_t row = 0; row < tasks.size(); ++row) {
        const Task& task = tasks.at(row);
        if (tilesFound_.contains(keyOf(task.id))) continue;
        const auto partial = partialBytes_.find(keyOf(task.id));
        // A download that had to start again from zero received all it holds.
        const std::int64_t before = partial == partialBytes_.end() ? 0 : partial->second;
        bytes += task.bytesDone >= before ? task.bytesDone - before : task.bytesDone;
    }
    return bytes;
}

void DownloadRecord::summarizeBatch(const Batch& batch, const TaskList& tasks, DownloadSummary& summary) const {
    const Section& section = batch.section;
    const std::size_t asked = filesOf(section);
    summary.asked += asked;
    const auto missing = [&summary](std::string line, const std::optional<Failure>& cause) {
        summary.missing.push_back(std::move(line));
        summary.diskFull = summary.diskFull || (cause && cause->cause == Cause::diskFull);
    };
    const std::optional<PageRange> range = pageRange(section);
    if (batch.refused || !range) {
        const std::string why = !range ? "页码范围无效（" + section.start + " – " + section.end + "）"
                                       : describe(*batch.refused);
        missing(section.name + "：" + files(asked) + "没有加入下载（" + why + "）", batch.refused);
        return;
    }
    const OutputLayout layout(saveFolder_);
    std::size_t pagesWithoutImage = 0;
    for (int number = range->first; number <= range->last; ++number) {
        const auto page = std::find_if(batch.pages.begin(), batch.pages.end(),
                                       [&](const Page& p) { return p.key.page == number; });
        if (page == batch.pages.end() || page->notQueued) {
            ++pagesWithoutImage;
            const bool told = page != batch.pages.end();
            missing(pageName(section.name, number) + "：" + files(tilesPerPage + 1) + "没有加入下载（" +
                        (told ? describe(*page->notQueued) : "未完成") + "）",
                    told ? page->notQueued : std::nullopt);
            continue;
        }
        for (const TaskId id : page->tiles) {
            const Task* task = tasks.find(id);
            if (onDisk(task)) {
                ++(tilesFound_.contains(keyOf(id)) ? summary.foundOnDisk : summary.saved);
                continue;
            }
            missing(utf8FromPath(task ? task->target : std::filesystem::path{}) + "：" + causeOf(task),
                    task ? task->failure : std::nullopt);
        }
        const std::filesystem::path image = layout.pageImage(page->key);
        if (page->imageOnDisk && isFile(image)) {
            ++(page->imageFound ? summary.foundOnDisk : summary.saved);
            continue;
        }
        ++pagesWithoutImage;
        std::string why = "没有拼接";
        if (page->imageFailure) {
            why = "无法拼接：" + describe(*page->imageFailure);
        } else if (page->settled && page->failedTiles > 0) {
            why += "（" + std::to_string(page->failedTiles) + " 个文件下载失败）";
        }
        missing(utf8FromPath(image) + "：" + why, page->imageFailure);
    }
    // No page was told of: there is no section folder to name the PDF by.
    if (batch.pages.empty()) {
        missing(section.name + " 的 PDF：没有生成", std::nullopt);
        return;
    }
    const std::filesystem::path pdf = layout.sectionPdf(batch.pages.front().key.sectionFolder);
    if (batch.pdfOnDisk && isFile(pdf)) {
        ++(batch.pdfFound ? summary.foundOnDisk : summary.saved);
    } else if (batch.pdfFailure) {
        missing(utf8FromPath(pdf) + "：" + describe(*batch.pdfFailure), batch.pdfFailure);
    } else {
        missing(utf8FromPath(pdf) + "：没有生成（" + std::to_string(pagesWithoutImage) + " 页没有整页图片）",
                std::nullopt);
    }
}

DownloadSummary DownloadRecord::summarize(const TaskList& tasks) const {
    DownloadSummary summary;
    for (const Batch& batch : batches_) summarizeBatch(batch, tasks, summary);
    summary.elapsed = Clock::now() - started_;
    summary.bytesReceived = bytesReceived(tasks);
    return summary;
}

void printSummary(std::ostream& out, const DownloadSummary& summary, bool quiet) {
    if (!quiet) {
        out << "共 " << summary.asked << " 个文件：已保存 " << summary.saved << " 个，";
        if (summary.foundOnDisk > 0) out << "已在磁盘上 " << summary.foundOnDisk << " 个，";
        out << "失败 " << summary.failed() << " 个" << std::endl;
        const double seconds = std::chrono::duration<double>(summary.elapsed).count();
        const auto average =
            seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(summary.bytesReceived) / seconds) : 0;
        out << "用时 " << duration(summary.elapsed) << "，收到 " << formatAmount(summary.bytesReceived) << "，平均 "
            << formatRate(average) << std::endl;
    }
    for (const std::string& line : summary.missing) out << "失败 " << line << std::endl;
}

std::string resumeLine(std::size_t filesAsked, const FoundOnDisk& found) {
    if (found.files >= filesAsked) return "全部 " + std::to_string(filesAsked) + " 个文件已在磁盘上";
    return "继续 " + std::to_string(filesAsked - found.files) + " 个未完成的文件，" +
           std::to_string(found.files) + " 个已在磁盘上";
}

}  // namespace pagiro
