/*
 * Keeps RunLedger's account from the stream of app events and reads totals back from it. note()
 * grows sections_ (found again through sectionIndex_ by publication, date, code and name), each
 * section's page slots, runs_, and outputs_ keyed by path. current_ marks the section whose batch
 * is running, so page events by number land in it. The reading methods (counts, countsOf,
 * progress, filesAsked) combine these records with the shared TaskList, which alone holds each
 * tile's own state; asked() keeps outputs that no run asked for out of every count.
 */
#include "app/run_ledger.h"

#include <algorithm>

#include "base/page_grid.h"
#include "batch/page_plan.h"

namespace pagiro {
namespace {

// Tile ids are kept as plain integers in tilesFound_, an unordered_set of uint64; tileFound in the
// header uses the same cast, so the two must agree.
std::uint64_t keyOf(TaskId id) { return static_cast<std::uint64_t>(id); }
// An OutputKind used as an index into the per-kind arrays of SettleCounts.
std::size_t slot(OutputKind kind) { return static_cast<std::size_t>(kind); }

// The files a section's run asked of each page, and of the section itself.
std::size_t filesPerPage(OutputSet asked) {
    // Starts from the tiles every page has, then adds one for each page-scoped kind that was asked
    // and is not an extra. With only page images asked this gives tilesPerPage + 1. Extras (the
    // texts) are counted apart, in Progress::texts.
    std::size_t files = static_cast<std::size_t>(tilesPerPage);
    for (const OutputDescriptor& kind : outputDescriptors()) {
        if (!kind.extra && kind.scope == OutputScope::page && asked.has(kind.kind)) ++files;
    }
    return files;
}

std::size_t filesPerSection(OutputSet asked) {
    // Same count for section-scoped kinds. The edition's whole PDF is counted from runs_ in
    // filesAsked instead.
    std::size_t files = 0;
    for (const OutputDescriptor& kind : outputDescriptors()) {
        if (!kind.extra && kind.scope == OutputScope::section && asked.has(kind.kind)) ++files;
    }
    return files;
}

}  // namespace

// Searches linearly by folder, then by page number, and returns the first match or nullptr. A
// section's folder is set only once one of its pages was told (see currentPage), so a section
// never told is never matched.
RunLedger::Page* RunLedger::pageOf(const PageKey& key) {
    for (Section& section : sections_) {
        if (section.folder != key.sectionFolder) continue;
        for (Page& page : section.pages) {
            if (page.number == key.page) return &page;
        }
    }
    return nullptr;
}

void RunLedger::noteOutput(const OutputPlace& place, State state, std::optional<Failure> failure, std::size_t missing) {
    // operator[] adds the entry on the first report. A later report for the same path overwrites
    // every field, so the last report wins.
    Output& output = outputs_[place.path];
    output.place = place;
    output.state = state;
    output.failure = std::move(failure);
    output.pagesMissing = missing;
}

void RunLedger::note(const AppEvent& event) {
    const auto begin = [&](const Edition& edition, const pagiro::Section& asked,
                           std::optional<OutputSet> outputs = std::nullopt) -> Section& {
        const SectionKey key{edition.publication, edition.date, asked.code, asked.name};
        // An existing section keeps its pages and its refusal; only its asked kinds change, and
        // only when this event carries them. A new section gets a slot for each page of its range.
        // With no range, its pages stay empty and validRange stays false.
        auto [at, added] = sectionIndex_.try_emplace(key, sections_.size());
        if (added) {
            Section& section = sections_.emplace_back();
            section.edition = edition;
            section.section = asked;
            section.asked = outputs.value_or(askedByDefault_);
            if (const std::optional<PageRange> range = pageRange(asked)) {
                section.validRange = true;
                for (int number = range->first; number <= range->last; ++number) {
                    section.pages.emplace_back().number = number;
                }
            }
        }
        // Asked again: what this run asks.
        if (outputs) sections_[at->second].asked = *outputs;
        // From here on, page events by number go to this section. An index is kept rather than a
        // reference because emplace_back on sections_ may move the sections.
        current_ = at->second;
        return sections_[at->second];
    };
    // Resets the page's record completely, keeping only its number, so a page queued again starts
    // over with no tiles, failure or settlement. It returns nullptr when no batch is current or
    // the number lies outside the range.
    const auto currentPage = [&](const PageKey& key) -> Page* {
        if (!current_) return nullptr;
        Section& section = sections_[*current_];
        section.folder = key.sectionFolder;
        for (Page& page : section.pages) {
            if (page.number != key.page) continue;
            const int number = page.number;
            page = Page{};
            page.number = number;
            page.told = true;
            page.key = key;
            return &page;
        }
        return nullptr;
    };
    std::visit(Overloaded{
                   [&](const EditionRunBegan& e) {
                       Run run{e.edition, {}, e.editionPdf};
                       // begin() moves current_ to each announced section. Saving it here and
                       // restoring it below means announcing a run does not change which batch is
                       // running.
                       const std::optional<std::size_t> running = current_;
                       for (const pagiro::Section& asked : e.sections) {
                           begin(e.edition, asked, e.outputs);
                           // Indices into sections_. A section already known from an earlier run
                           // is shared, not copied.
                           run.sections.push_back(*current_);
                       }
                       current_ = running;
                       runs_.push_back(std::move(run));
                   },
                   [&](const BatchBegan& e) { begin(e.edition, e.section).refused.reset(); },
                   [&](const BatchRefused& e) { begin(e.edition, e.section).refused = e.failure; },
                   [&](const PageQueued& e) {
                       // A page queued now no longer counts as not queued outside a batch.
                       looseNotQueued_.erase(e.page);
                       if (Page* page = currentPage(e.page)) page->tiles = e.tiles;
                       // Told as the tiles are queued, before their transfers have
                       // had a turn: a tile finished now was on disk before.
                       for (const TaskId id : e.tiles) {
                           // An id the task list does not know is not recorded.
                           const Task* task = tasks_.find(id);
                           if (task && task->state == TaskState::finished) tilesFound_.insert(keyOf(id));
                       }
                   },
                   [&](const PageNotQueued& e) {
                       // With no current batch, or a page outside the range, the refusal is kept
                       // by its key in looseNotQueued_ and counted by counts().
                       if (Page* page = currentPage(e.page)) {
                           page->notQueued = e.failure;
                       } else {
                           looseNotQueued_.insert(e.page);
                       }
                   },
                   [&](const BatchEnded&) { current_.reset(); },
                   [&](const PageSettled& e) {
                       // Found by folder, not through current_: a settlement can arrive after
                       // BatchEnded cleared current_. The record must not be reset as currentPage
                       // would do.
                       if (Page* page = pageOf(e.report.page)) {
                           page->settled = true;
                           page->failedTiles = e.report.failedTiles;
                       }
                   },
                   [&](const OutputWritten& e) {
                       // found means the file was already on disk; otherwise this run wrote it.
                       noteOutput(e.output, e.found ? State::found : State::saved, std::nullopt, 0);
                   },
                   [&](const OutputFailed& e) { noteOutput(e.output, State::failed, e.failure, 0); },
                   [&](const OutputNotMade& e) { noteOutput(e.output, State::notMade, std::nullopt, e.pagesMissing); },
                   IgnoreKinds<AddressRefused, ListingBegan, EditionFound, ListingEnded, FolderMovedAside,
                               PageRequested, BatchesHeld, UnfinishedTakenUp, SessionNotRestored, TileDamaged, EditionRunEnded,
                               AllSettled>{},
               },
               event);
}

template <class Keep>
SettleCounts RunLedger::countWhere(Keep&& keep, const Edition* edition) const {
    SettleCounts counts;
    for (const Section& section : sections_) {
        if (!keep(section)) continue;
        // A refused section counts once, whatever its number of pages.
        if (section.refused) ++counts.sectionsNotQueued;
        for (const Page& page : section.pages) {
            if (page.notQueued) ++counts.pagesNotQueued;
        }
    }
    for (const auto& [path, output] : outputs_) {
        // An output told but not asked by any run of its section or edition is left out, as is one
        // from another edition when an edition is given.
        if ((edition && output.place.edition != *edition) || !asked(output.place)) continue;
        if (output.state == State::failed) ++counts.outputsFailed[slot(output.place.kind)];
        if (output.state == State::notMade) {
            ++counts.outputsNotMade[slot(output.place.kind)];
            counts.pagesMissing += output.pagesMissing;
        }
    }
    return counts;
}

SettleCounts RunLedger::counts() const {
    SettleCounts counts = countWhere([](const Section&) { return true; }, nullptr);
    // Refusals outside any batch belong to no section, so they count only in the overall figures.
    // File counts here cover the whole task list.
    counts.pagesNotQueued += looseNotQueued_.size();
    counts.finishedFiles = tasks_.count(TaskState::finished);
    counts.failedFiles = tasks_.count(TaskState::failed);
    return counts;
}

// Tiles are counted only through the tile ids of this edition's pages, so tasks of other editions
// stay out. Pages never queued have no ids and add nothing.
SettleCounts RunLedger::countsOf(const Edition& edition) const {
    const auto ofEdition = [&](const Section& section) { return section.edition == edition; };
    SettleCounts counts = countWhere(ofEdition, &edition);
    for (const Section& section : sections_) {
        if (!ofEdition(section)) continue;
        for (const Page& page : section.pages) {
            for (const TaskId id : page.tiles) {
                const Task* tile = tasks_.find(id);
                if (tile && tile->state == TaskState::finished) ++counts.finishedFiles;
                if (tile && tile->state == TaskState::failed) ++counts.failedFiles;
            }
        }
    }
    return counts;
}

RunLedger::Progress RunLedger::progress() const {
    Progress progress;
    // The task list gives the tiles; the page and section outputs are derived below.
    progress.filesDone = tasks_.count(TaskState::finished);
    progress.filesFailed = tasks_.count(TaskState::failed);
    for (const Section& section : sections_) {
        const bool texts = section.asked.has(OutputKind::pageText);
        if (texts) progress.texts.asked += section.pages.size();
        for (const Page& page : section.pages) {
            // A page that was never queued fails whole: all its tiles and page outputs count as
            // failed, and the page counts as done.
            if (section.refused || page.notQueued) {
                // Its tiles and its outputs.
                progress.filesFailed += filesPerPage(section.asked);
                ++progress.pagesDone;
                if (texts) ++progress.texts.failed;
            } else if (page.settled) {
                ++progress.pagesDone;
                if (page.failedTiles > 0) {
                    // The tiles themselves are already counted by the task list, so only the page
                    // outputs are added. With images only, filesPerPage - tilesPerPage = 1.
                    progress.filesFailed += filesPerPage(section.asked) - static_cast<std::size_t>(tilesPerPage);
                    if (texts) ++progress.texts.failed;
                }
            }
        }
        // The section-wide outputs of a refused section can never be made.
        if (section.refused) progress.filesFailed += filesPerSection(section.asked);
    }
    for (const auto& [path, output] : outputs_) {
        if (!asked(output.place)) continue;
        // An output not made counts as failed, like one whose writing failed.
        const bool failed = output.state == State::failed || output.state == State::notMade;
        if (describeKind(output.place.kind).extra) {
            if (output.made()) ++progress.texts.done;
            if (failed) ++progress.texts.failed;
            continue;
        }
        if (output.made()) ++progress.filesDone;
        if (failed) ++progress.filesFailed;
    }
    return progress;
}

std::size_t RunLedger::filesOf(const Section& section) {
    // For example, 10 pages with images only and a section PDF asked give 10 × (tilesPerPage + 1)
    // + 1.
    return section.pages.size() * filesPerPage(section.asked) + filesPerSection(section.asked);
}

bool RunLedger::asked(const OutputPlace& place) const {
    // An edition-wide output is asked when any run of that edition asked for the whole paper's
    // PDF.
    if (scopeOf(place.kind) == OutputScope::edition) {
        return std::any_of(runs_.begin(), runs_.end(),
                           [&](const Run& run) { return run.editionPdf && run.edition == place.edition; });
    }
    return std::any_of(sections_.begin(), sections_.end(), [&](const Section& section) {
        // Sections are matched by name, not code, and must have asked this kind. A page output
        // also needs its page number inside the section's range.
        if (section.edition != place.edition || section.section.name != place.section ||
            !section.asked.has(place.kind)) {
            return false;
        }
        if (scopeOf(place.kind) == OutputScope::section) return true;
        return std::any_of(section.pages.begin(), section.pages.end(),
                           [&](const Page& page) { return page.number == place.page.page; });
    });
}

std::size_t RunLedger::filesAsked() const {
    std::size_t files = 0;
    for (const Section& section : sections_) files += filesOf(section);
    // Counted once for each run that asked for it.
    for (const Run& run : runs_) files += run.editionPdf ? 1 : 0;
    return files;
}

std::size_t RunLedger::pagesAsked() const {
    std::size_t pages = 0;
    for (const Section& section : sections_) pages += section.pages.size();
    return pages;
}

const RunLedger::Output* RunLedger::output(const std::filesystem::path& path) const {
    const auto found = outputs_.find(path);
    return found == outputs_.end() ? nullptr : &found->second;
}

const RunLedger::Output* RunLedger::editionPdf(const Edition& edition) const {
    // A linear scan; the first output of that kind and edition is returned.
    for (const auto& [path, output] : outputs_) {
        if (output.place.kind == OutputKind::editionPdf && output.place.edition == edition) return &output;
    }
    return nullptr;
}

}  // namespace pagiro
