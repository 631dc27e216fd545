#pragma once
// The end of a run, from what the program told while it ran: how many files
// were asked for (42 tiles and one image for every page of the sections'
// page ranges, whether or not a page got as far as queuing them, and one PDF
// a section), how many are on disk, and each one that is not, with its cause.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "downloads/task_list.h"

namespace pagiro {

struct DownloadSummary {
    std::size_t asked = 0;
    std::size_t onDisk = 0;
    // One line per missing tile ("<path>：<cause>"), per page that queued
    // none of its tiles or whose image could not be written, per PDF that
    // could not be written and per section that could not be read.
    std::vector<std::string> missing;

    bool complete() const { return missing.empty() && onDisk == asked; }
};

class DownloadRecord {
public:
    void note(const AppEvent& event);
    DownloadSummary summarize(const TaskList& tasks) const;

private:
    struct Page {
        PageKey key;
        std::string section;
        std::vector<TaskId> tiles;
        std::optional<Failure> notQueued;
        bool imageOnDisk = false;
        std::optional<Failure> imageFailure;
    };
    struct Batch {
        Section section;
        std::optional<Failure> refused;
        std::vector<Page> pages;
        bool pdfOnDisk = false;
        std::optional<SectionPdfFailed> pdfFailure;
    };

    // A page of the batch that runs now; nothing before any batch began.
    Page* addPage(const PageKey& key, const std::string& section);
    template <class Change>
    void forSection(const std::filesystem::path& sectionFolder, Change&& change);

    std::vector<Batch> batches_;  // in the order they began
};

// "共 N 个文件：已保存 M 个，失败 K 个", then "失败 " and each missing line.
void printSummary(std::ostream& out, const DownloadSummary& summary);

}  // namespace pagiro
