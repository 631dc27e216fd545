#pragma once
// Pages rather than loose tiles: once every tile of a page has finished, the
// page is stitched into one image; once every page a section was asked for
// has its image, the section becomes one PDF. The writing runs on the
// assembler's thread. A page with a failed or deleted tile is not stitched,
// and says so.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/app_events.h"
#include "app/hand_over.h"
#include "batch/output_layout.h"
#include "downloads/task_list.h"
#include "pages/page_assembler.h"

namespace pagiro {

class PageTracker {
public:
    PageTracker(const TaskList& tasks, const OutputLayout& layout, PageAssembler& assembler,
                const HandOver& handOver, bool assemble, Tell tell);

    // The pages a section is asked for, in order: its PDF is written once
    // each has its image.
    void expectSection(const std::filesystem::path& sectionFolder, std::string section, std::vector<PageKey> pages);
    // A page's tiles, row by row, already on their way: it is judged now and
    // again as each tile settles.
    void trackPage(const PageKey& page, std::string section, std::vector<TaskId> tiles);
    // A tile finished, failed or was deleted.
    void tileSettled(TaskId tile);

    // What a restart needs: the pages without their image yet, each with its
    // tiles, and the sections without their PDF yet.
    struct UnfinishedPage {
        PageKey key;
        std::string section;
        std::vector<TaskId> tiles;
    };
    struct UnfinishedSection {
        std::filesystem::path folder;
        std::string name;
        std::vector<PageKey> pages;
    };
    std::vector<UnfinishedPage> unfinishedPages() const;
    std::vector<UnfinishedSection> unfinishedSections() const;
    // After a restart: a page that has its image already (false, and nothing
    // kept, when it has none), and a second look at a section once its pages
    // are known again.
    bool restoreAssembled(const PageKey& page, std::string section);
    void reviewSection(const std::filesystem::path& sectionFolder) { checkSection(sectionFolder); }

    // Whether a page image or a PDF is being written.
    bool busy() const { return jobs_ > 0; }
    // The page image of the tile's page, once written.
    std::optional<std::filesystem::path> pageImageOf(TaskId tile) const;

private:
    struct Page {
        std::string section;
        std::vector<TaskId> tiles;
        bool assembling = false;
        bool assembled = false;
    };
    struct SectionPages {
        std::string name;
        std::vector<PageKey> pages;
        bool pdfStarted = false;
        bool pdfWritten = false;
    };

    void checkPage(const PageKey& key);
    void report(const PageKey& key, const Page& page, std::size_t failedTiles, std::optional<Failure> imageFailure);
    void pageWritten(const PageKey& key, std::optional<Failure> failure);
    void checkSection(const std::filesystem::path& sectionFolder);
    void pdfWritten(const std::filesystem::path& sectionFolder, std::optional<Failure> failure);

    const TaskList& tasks_;
    const OutputLayout& layout_;
    PageAssembler& assembler_;
    const HandOver& handOver_;
    const bool assemble_;
    const Tell tell_;

    std::size_t jobs_ = 0;
    std::map<PageKey, Page> pages_;
    std::unordered_map<std::uint64_t, PageKey> pageOfTile_;  // by task id
    std::map<std::filesystem::path, SectionPages> sections_;  // by section folder
};

}  // namespace pagiro
