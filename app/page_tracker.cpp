#include "app/page_tracker.h"

#include <system_error>

#include "batch/page_plan.h"

namespace pagiro {
namespace {

bool isThere(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::uint64_t keyOf(TaskId id) { return static_cast<std::uint64_t>(id); }

}  // namespace

PageTracker::PageTracker(const TaskList& tasks, const OutputLayout& layout, PageAssembler& assembler,
                         const HandOver& handOver, bool assemble, Tell tell)
    : tasks_(tasks),
      layout_(layout),
      assembler_(assembler),
      handOver_(handOver),
      assemble_(assemble),
      tell_(std::move(tell)) {}

void PageTracker::expectSection(const std::filesystem::path& sectionFolder, std::string section,
                                std::vector<PageKey> pages) {
    SectionPages& known = sections_[sectionFolder];
    known.name = std::move(section);
    known.pages = std::move(pages);
    known.pdfStarted = false;
}

void PageTracker::trackPage(const PageKey& key, std::string section, std::vector<TaskId> tiles) {
    for (const TaskId tile : tiles) {
        if (keyOf(tile) != 0) pageOfTile_.insert_or_assign(keyOf(tile), key);
    }
    auto [entry, added] = pages_.try_emplace(key);
    Page& page = entry->second;
    page.section = std::move(section);
    page.tiles = std::move(tiles);
    // An image removed since is made again.
    if (!added && page.assembled && !isThere(layout_.pageImage(key))) page.assembled = false;
    checkPage(key);
}

void PageTracker::tileSettled(TaskId tile) {
    const auto found = pageOfTile_.find(keyOf(tile));
    if (found == pageOfTile_.end()) return;
    const PageKey key = found->second;
    if (!tasks_.find(tile)) pageOfTile_.erase(found);  // deleted
    checkPage(key);
}

void PageTracker::checkPage(const PageKey& key) {
    const auto found = pages_.find(key);
    if (found == pages_.end()) return;
    Page& page = found->second;
    if (page.assembling || page.assembled) return;

    std::size_t failed = 0;
    TileGrid grid{tileRows, tileColumns, {}};
    for (const TaskId id : page.tiles) {
        const Task* tile = tasks_.find(id);
        if (!tile || tile->state == TaskState::failed) {
            ++failed;
            continue;
        }
        if (tile->state != TaskState::finished) return;  // not settled yet
        grid.tiles.push_back(tile->target);
    }
    failed += static_cast<std::size_t>(tilesPerPage) - std::min<std::size_t>(page.tiles.size(), tilesPerPage);
    if (failed > 0) {
        report(key, page, failed, std::nullopt);
        return;
    }
    const std::filesystem::path image = layout_.pageImage(key);
    if (isThere(image) || !assemble_) {
        page.assembled = isThere(image);
        report(key, page, 0, std::nullopt);
        if (page.assembled) checkSection(key.sectionFolder);
        return;
    }
    page.assembling = true;
    ++jobs_;
    // Called on the assembler's thread, maybe while App goes: it touches
    // nothing of this tracker but through the hand-over.
    assembler_.assemble(std::move(grid), image, [this, &handOver = handOver_, key](std::optional<Failure> failure) {
        handOver.post([this, key, failure = std::move(failure)] { pageWritten(key, failure); });
    });
}

void PageTracker::pageWritten(const PageKey& key, std::optional<Failure> failure) {
    Page& page = pages_.at(key);
    page.assembling = false;
    --jobs_;
    page.assembled = !failure;
    report(key, page, 0, std::move(failure));
    if (page.assembled) checkSection(key.sectionFolder);
}

void PageTracker::report(const PageKey& key, const Page& page, std::size_t failedTiles,
                         std::optional<Failure> imageFailure) {
    PageReport report;
    report.section = page.section;
    report.page = key;
    report.tiles = page.tiles.size();
    report.failedTiles = failedTiles;
    if (page.assembled) report.image = layout_.pageImage(key);
    report.imageFailure = std::move(imageFailure);
    tell_(PageSettled{std::move(report)});
}

void PageTracker::checkSection(const std::filesystem::path& sectionFolder) {
    const auto found = sections_.find(sectionFolder);
    if (found == sections_.end() || found->second.pdfStarted) return;
    SectionPages& section = found->second;
    std::vector<std::filesystem::path> images;
    for (const PageKey& key : section.pages) {
        const auto page = pages_.find(key);
        if (page == pages_.end() || !page->second.assembled) return;
        // An image removed since is made again before the PDF is.
        if (!isThere(layout_.pageImage(key))) {
            page->second.assembled = false;
            return;
        }
        images.push_back(layout_.pageImage(key));
    }
    section.pdfStarted = true;
    const std::filesystem::path pdf = layout_.sectionPdf(sectionFolder);
    if (isThere(pdf)) {
        section.pdfWritten = true;
        tell_(SectionPdfWritten{section.name, sectionFolder, pdf});
        return;
    }
    ++jobs_;
    assembler_.writeSectionPdf(std::move(images), pdf,
                               [this, &handOver = handOver_, sectionFolder](std::optional<Failure> failure) {
                                   handOver.post([this, sectionFolder, failure = std::move(failure)] {
                                       pdfWritten(sectionFolder, failure);
                                   });
                               });
}

void PageTracker::pdfWritten(const std::filesystem::path& sectionFolder, std::optional<Failure> failure) {
    --jobs_;
    SectionPages& section = sections_.at(sectionFolder);
    section.pdfWritten = !failure;
    const std::string& name = section.name;
    const std::filesystem::path pdf = layout_.sectionPdf(sectionFolder);
    if (failure) {
        tell_(SectionPdfFailed{name, sectionFolder, pdf, *failure});
        return;
    }
    tell_(SectionPdfWritten{name, sectionFolder, pdf});
}

std::vector<PageTracker::UnfinishedPage> PageTracker::unfinishedPages() const {
    std::vector<UnfinishedPage> unfinished;
    for (const auto& [key, page] : pages_) {
        if (!page.assembled) unfinished.push_back(UnfinishedPage{key, page.section, page.tiles});
    }
    return unfinished;
}

std::vector<PageTracker::UnfinishedSection> PageTracker::unfinishedSections() const {
    std::vector<UnfinishedSection> unfinished;
    for (const auto& [folder, section] : sections_) {
        if (!section.pdfWritten) unfinished.push_back(UnfinishedSection{folder, section.name, section.pages});
    }
    return unfinished;
}

bool PageTracker::restoreAssembled(const PageKey& key, std::string section) {
    // A page kept without image or tiles would be saved again as a page
    // whose every tile is missing.
    if (!isThere(layout_.pageImage(key))) return false;
    Page& page = pages_[key];
    page.section = std::move(section);
    page.assembled = true;
    return true;
}

std::optional<std::filesystem::path> PageTracker::pageImageOf(TaskId tile) const {
    const auto key = pageOfTile_.find(keyOf(tile));
    if (key == pageOfTile_.end()) return std::nullopt;
    const auto page = pages_.find(key->second);
    if (page == pages_.end() || !page->second.assembled) return std::nullopt;
    return layout_.pageImage(key->second);
}

}  // namespace pagiro
