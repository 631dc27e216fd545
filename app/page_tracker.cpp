#include "app/page_tracker.h"

#include <system_error>

#include "batch/page_plan.h"

namespace pagiro {
namespace {

std::uint64_t keyOf(TaskId id) { return static_cast<std::uint64_t>(id); }

}  // namespace

PageTracker::PageTracker(const TaskList& tasks, OutputLayout& layout, PageAssembler& assembler,
                         const HandOver& handOver, bool assemble, Tell tell, DamagedTile damaged)
    : tasks_(tasks),
      layout_(layout),
      assembler_(assembler),
      handOver_(handOver),
      assemble_(assemble),
      tell_(std::move(tell)),
      damaged_(std::move(damaged)) {}

void PageTracker::expectSection(const std::filesystem::path& sectionFolder, std::string section,
                                std::vector<PageKey> pages) {
    SectionPages& known = sections_[sectionFolder];
    known.name = std::move(section);
    known.pages = std::move(pages);
    known.pdfStarted = false;
}

void PageTracker::trackPage(const PageKey& key, std::string section, std::vector<TaskId> tiles) {
    auto [entry, added] = pages_.try_emplace(key);
    for (const TaskId tile : tiles) {
        if (keyOf(tile) != 0) pageOfTile_.insert_or_assign(keyOf(tile), &entry->first);
    }
    Page& page = entry->second;
    page.section = std::move(section);
    page.tiles = std::move(tiles);
    // An image removed since is made again.
    if (!added && page.assembled && !layout_.vouchesForPageImage(key)) page.assembled = false;
    checkPage(key);
}

void PageTracker::tileSettled(TaskId tile) {
    const auto found = pageOfTile_.find(keyOf(tile));
    if (found == pageOfTile_.end()) return;
    const PageKey key = *found->second;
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
    if (layout_.vouchesForPageImage(key) || !assemble_) {
        page.assembled = layout_.vouchesForPageImage(key);
        report(key, page, 0, std::nullopt, page.assembled);
        if (page.assembled) checkSection(key.sectionFolder);
        return;
    }
    // An image no record vouches for (yesterday's, another address's) is
    // never taken for this page's: it goes aside first.
    std::vector<MovedAside> moved;
    if (auto failure = layout_.setAside(image, moved)) {
        report(key, page, 0, std::move(failure));
        return;
    }
    tellMoved(page.section, moved);
    page.assembling = true;
    ++jobs_;
    // Called on the assembler's thread, maybe while App goes: it touches
    // nothing of this tracker but through the hand-over.
    assembler_.assemble(std::move(grid), image, [this, &handOver = handOver_, key](PageOutcome outcome) {
        handOver.post([this, key, outcome = std::move(outcome)] { pageWritten(key, outcome); });
    });
}

void PageTracker::pageWritten(const PageKey& key, PageOutcome outcome) {
    Page& page = pages_.at(key);
    page.assembling = false;
    --jobs_;
    std::optional<Failure> failure = std::move(outcome.failure);
    if (failure && outcome.badTile && tileDamaged(key, page, *outcome.badTile, *failure)) return;
    if (!failure) failure = layout_.pageImageWritten(key);
    page.assembled = !failure;
    page.imageFailed = failure.has_value();
    report(key, page, 0, std::move(failure));
    if (page.assembled) checkSection(key.sectionFolder);
}

bool PageTracker::tileDamaged(const PageKey& key, const Page& page, std::size_t tile, const Failure& why) {
    if (tile >= page.tiles.size()) return false;
    const TaskId id = page.tiles[tile];
    const Task* task = tasks_.find(id);
    if (!task || task->state != TaskState::finished) return false;
    // Its file is kept, under another name, for whoever wants to look at it;
    // the page is made from a copy fetched again.
    std::vector<MovedAside> moved;
    if (layout_.setAside(task->target, moved)) return false;
    tellMoved(page.section, moved);
    const bool again = fetchedAgain_.insert(keyOf(id)).second;
    Failure damaged{Cause::notAnImage, describe(why)};
    tell_(TileDamaged{page.section, key, task->name, damaged, again});
    // Either way the page is judged again once the tile settles.
    damaged_(id, std::move(damaged), again);
    return true;
}

void PageTracker::tellMoved(const std::string& section, const std::vector<MovedAside>& moved) {
    for (const MovedAside& aside : moved) tell_(FolderMovedAside{section, aside});
}

void PageTracker::report(const PageKey& key, const Page& page, std::size_t failedTiles,
                         std::optional<Failure> imageFailure, bool found) {
    PageReport report;
    report.section = page.section;
    report.page = key;
    report.tiles = page.tiles.size();
    report.failedTiles = failedTiles;
    if (page.assembled) report.image = layout_.pageImage(key);
    report.imageFound = found;
    report.imageFailure = std::move(imageFailure);
    tell_(PageSettled{std::move(report)});
}

void PageTracker::checkSection(const std::filesystem::path& sectionFolder) {
    const auto found = sections_.find(sectionFolder);
    if (found == sections_.end() || found->second.pdfStarted) return;
    SectionPages& section = found->second;
    std::vector<std::filesystem::path> images;
    std::vector<int> numbers;
    for (const PageKey& key : section.pages) {
        const auto page = pages_.find(key);
        if (page == pages_.end() || !page->second.assembled) return;
        // An image removed since is made again before the PDF is.
        if (!layout_.vouchesForPageImage(key)) {
            page->second.assembled = false;
            return;
        }
        images.push_back(layout_.pageImage(key));
        numbers.push_back(key.page);
    }
    section.pdfStarted = true;
    const std::filesystem::path pdf = layout_.sectionPdf(sectionFolder);
    // Only a PDF written for this edition from these very pages is this one.
    if (layout_.vouchesForSectionPdf(sectionFolder, numbers)) {
        section.pdfWritten = true;
        tell_(SectionPdfWritten{section.name, sectionFolder, pdf, true});
        return;
    }
    std::vector<MovedAside> moved;
    if (auto failure = layout_.setAside(pdf, moved)) {
        pdfWritten(sectionFolder, {}, std::move(failure));
        return;
    }
    tellMoved(section.name, moved);
    ++jobs_;
    assembler_.writeSectionPdf(
        std::move(images), pdf,
        [this, &handOver = handOver_, sectionFolder, numbers = std::move(numbers)](std::optional<Failure> failure) {
            handOver.post([this, sectionFolder, numbers, failure = std::move(failure)] {
                --jobs_;
                pdfWritten(sectionFolder, numbers, failure);
            });
        });
}

void PageTracker::pdfWritten(const std::filesystem::path& sectionFolder, std::vector<int> pages,
                             std::optional<Failure> failure) {
    SectionPages& section = sections_.at(sectionFolder);
    if (!failure) failure = layout_.sectionPdfWritten(sectionFolder, pages);
    section.pdfWritten = !failure;
    // Tried again when asked to, not before.
    section.pdfFailed = failure.has_value();
    if (failure) section.pdfStarted = false;
    const std::string& name = section.name;
    const std::filesystem::path pdf = layout_.sectionPdf(sectionFolder);
    if (failure) {
        tell_(SectionPdfFailed{name, sectionFolder, pdf, *failure});
        return;
    }
    tell_(SectionPdfWritten{name, sectionFolder, pdf});
}

bool PageTracker::retryFailed() {
    const std::size_t before = jobs_;
    for (auto& [key, page] : pages_) {
        if (!page.imageFailed) continue;
        page.imageFailed = false;
        checkPage(key);
    }
    for (auto& [folder, section] : sections_) {
        if (!section.pdfFailed) continue;
        section.pdfFailed = false;
        checkSection(folder);
    }
    return jobs_ > before;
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
    if (!layout_.vouchesForPageImage(key)) return false;
    Page& page = pages_[key];
    page.section = std::move(section);
    page.assembled = true;
    return true;
}

std::optional<std::filesystem::path> PageTracker::pageImageOf(TaskId tile) const {
    const auto key = pageOfTile_.find(keyOf(tile));
    if (key == pageOfTile_.end()) return std::nullopt;
    const auto page = pages_.find(*key->second);
    if (page == pages_.end() || !page->second.assembled) return std::nullopt;
    return layout_.pageImage(page->first);
}

}  // namespace pagiro
