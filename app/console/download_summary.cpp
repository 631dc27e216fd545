#include "app/console/download_summary.h"

#include <system_error>

#include "base/file_system.h"
#include "batch/page_plan.h"

namespace pagiro {
namespace {

std::string causeOf(const Task* task) {
    if (!task) return "已删除";
    if (task->state == TaskState::finished) return "文件不在磁盘上";
    if (task->failure) return describe(*task->failure);
    return "未完成";
}

bool onDisk(const Task* task) {
    std::error_code ignored;
    return task && task->state == TaskState::finished && std::filesystem::is_regular_file(task->target, ignored);
}

std::string refusal(const Section& section, const Failure& why) {
    if (why.cause == Cause::badContent) {
        return section.name + "：页码范围无效（" + section.start + " – " + section.end + "），没有下载";
    }
    return section.name + "：" + describe(why) + "，没有下载";
}

std::string pageName(const std::string& section, const PageKey& key) {
    return section + " 第 " + std::to_string(key.page) + " 页";
}

}  // namespace

DownloadRecord::Page* DownloadRecord::addPage(const PageKey& key, const std::string& section) {
    if (batches_.empty()) return nullptr;
    Page& page = batches_.back().pages.emplace_back();
    page.key = key;
    page.section = section;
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
                       if (Page* page = addPage(e.page, e.section)) page->tiles = e.tiles;
                   },
                   [&](const PageNotQueued& e) {
                       if (Page* page = addPage(e.page, e.section)) page->notQueued = e.failure;
                   },
                   [&](const PageSettled& e) {
                       // The same page may settle again, asked for by a later batch.
                       for (Batch& batch : batches_) {
                           for (Page& page : batch.pages) {
                               if (page.key != e.report.page) continue;
                               page.imageOnDisk = !e.report.image.empty();
                               page.imageFailure = e.report.imageFailure;
                           }
                       }
                   },
                   [&](const SectionPdfWritten& e) {
                       forSection(e.sectionFolder, [](Batch& batch) {
                           batch.pdfOnDisk = true;
                           batch.pdfFailure.reset();
                       });
                   },
                   [&](const SectionPdfFailed& e) {
                       forSection(e.sectionFolder, [&](Batch& batch) { batch.pdfFailure = e; });
                   },
                   [](const auto&) {},
               },
               event);
}

DownloadSummary DownloadRecord::summarize(const TaskList& tasks) const {
    DownloadSummary summary;
    for (const Batch& batch : batches_) {
        if (batch.refused) {
            summary.missing.push_back(refusal(batch.section, *batch.refused));
            continue;
        }
        for (const Page& page : batch.pages) {
            summary.asked += tilesPerPage + 1;  // and its image
            if (page.notQueued) {
                summary.missing.push_back(pageName(page.section, page.key) + "：" + std::to_string(tilesPerPage) +
                                          " 个文件没有加入下载（" + describe(*page.notQueued) + "）");
                continue;
            }
            for (const TaskId id : page.tiles) {
                const Task* task = tasks.find(id);
                if (onDisk(task)) {
                    ++summary.onDisk;
                } else {
                    summary.missing.push_back(utf8FromPath(task ? task->target : std::filesystem::path{}) + "：" +
                                              causeOf(task));
                }
            }
            if (page.imageOnDisk) {
                ++summary.onDisk;
            } else if (page.imageFailure) {
                summary.missing.push_back(pageName(page.section, page.key) + "：无法拼接：" +
                                          describe(*page.imageFailure));
            }
        }
        ++summary.asked;  // the section's PDF
        if (batch.pdfOnDisk) {
            ++summary.onDisk;
        } else if (batch.pdfFailure) {
            summary.missing.push_back(utf8FromPath(batch.pdfFailure->pdf) + "：" + describe(batch.pdfFailure->failure));
        }
    }
    return summary;
}

void printSummary(std::ostream& out, const DownloadSummary& summary) {
    out << "共 " << summary.asked << " 个文件：已保存 " << summary.onDisk << " 个，失败 "
        << summary.asked - summary.onDisk << " 个" << std::endl;
    for (const std::string& line : summary.missing) out << "失败 " << line << std::endl;
}

}  // namespace pagiro
