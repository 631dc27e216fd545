#pragma once
// What happened, told to the views as typed events. Each view turns them into
// its own words: the window into its status texts, pagiro-get into its lines
// and its summary. No view reads a status text or a path back to learn what
// happened.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/failure.h"
#include "batch/output_kind.h"
#include "batch/output_layout.h"
#include "outputs/output_kinds.h"
#include "catalogue/section.h"
#include "downloads/task_list.h"

namespace pagiro {

// "获取列表" was refused: the address is not on the site.
struct AddressRefused {
    std::string address;
};
struct ListingBegan {};
// The viewer page gave the edition; its sections are being read.
struct EditionFound {
    Edition edition;
};
enum class ListingStep { viewerPage, sectionScript };
// App::sections() holds the new list; on a failure it is empty.
struct ListingEnded {
    std::optional<Failure> failure;
    ListingStep failedAt = ListingStep::viewerPage;
};

// A run of one edition: "批量下载此页" (one section), "批量下载全部版面" (the whole
// edition) or pagiro-get's sections. Its batches follow, one per section.
struct EditionRunBegan {
    Edition edition;
    std::vector<Section> sections;  // in the edition's order
    bool whole = false;             // every section of the edition
    bool editionPdf = false;        // the whole paper's PDF is asked for
    OutputSet outputs;              // the kinds the settings ask of it
};

// A batch ("批量下载此页") comes to the front of the line.
struct BatchBegan {
    Edition edition;
    Section section;
};
// The section gives no pages or no folder: nothing of it is queued.
struct BatchRefused {
    Edition edition;
    Section section;
    Failure failure;
};
// A folder or file that held another edition, or files nobody could vouch
// for, was given another name before this batch wrote there.
struct FolderMovedAside {
    std::string section;
    MovedAside moved;
};
// A page's document is being fetched.
struct PageRequested {
    std::string section;
    int page = 0;
};
struct PageQueued {
    std::string section;
    PageKey page;
    std::vector<TaskId> tiles;  // row by row
};
struct PageNotQueued {
    std::string section;
    PageKey page;
    Failure failure;
};
struct BatchEnded {
    Section section;
    std::size_t queuedTiles = 0;  // new or already in the list
};

// A restart brought back batches not yet queued: they wait until "全部开始".
// Those asked on another site than this one's are not brought back.
struct BatchesHeld {
    std::size_t held = 0;
    std::size_t otherSite = 0;
};

// Outputs an earlier run left unmade for editions already fetched (their
// page images on disk, vouched for) are being made, without a tile fetched
// again: what, in the plan's words ("3 页文字，2 个 PDF").
struct UnfinishedTakenUp {
    std::size_t editions = 0;
    std::string work;
};

// What a restart brought back was not taken up, so that nothing of another
// save folder, site or edition is mixed into this one's. Counted in pages.
struct SessionNotRestored {
    std::string otherFolder;  // the save folder the session belongs to, when not this one
    std::size_t pages = 0;    // pages left out: outside the save folder, off the site, or of another edition
};

// A finished tile turned out not to decode when its page was stitched: its
// file was set aside, and it is fetched again (once) or has failed.
struct TileDamaged {
    std::string section;
    PageKey page;
    std::string tile;  // its shown name
    Failure failure;
    bool fetchAgain = false;
};

// A page whose every tile has settled (finished or failed), and whose image
// has been written or could not be (told before, as an output).
struct PageReport {
    std::string section;
    PageKey page;
    std::size_t tiles = 0;
    std::size_t failedTiles = 0;  // failed, deleted or never queued
    std::filesystem::path image;  // empty when not written
};
struct PageSettled {
    PageReport report;
};

// One output of the list (batch/output_kind.h) and where it goes.
struct OutputPlace {
    OutputKind kind = OutputKind::pageImage;
    std::string section;  // the section's name; empty for the whole paper's
    PageKey page;         // a page's: the page; a section's: its folder (page 0); the whole paper's: empty
    Edition edition;
    std::filesystem::path path;
};
struct OutputWritten {
    OutputPlace output;
    bool found = false;  // on disk already, vouched for by the record
};
struct OutputFailed {
    OutputPlace output;
    Failure failure;
};
// Not made because what it is made from is not all there.
struct OutputNotMade {
    OutputPlace output;
    std::size_t pagesMissing = 0;
};

// What is missing of everything asked for, as it stands now: kept by the run
// ledger (app/run_ledger.h), which every view reads.
struct SettleCounts {
    std::size_t finishedFiles = 0;
    std::size_t failedFiles = 0;
    std::size_t pagesNotQueued = 0;
    std::size_t sectionsNotQueued = 0;
    std::array<std::size_t, outputKinds.size()> outputsFailed{};   // by kind
    std::array<std::size_t, outputKinds.size()> outputsNotMade{};  // by kind
    std::size_t pagesMissing = 0;  // of the outputs not made, the pages they lacked

    std::size_t failed(OutputKind kind) const { return outputsFailed[static_cast<std::size_t>(kind)]; }
    std::size_t notMade(OutputKind kind) const { return outputsNotMade[static_cast<std::size_t>(kind)]; }
    bool complete() const {
        std::size_t outputs = 0;
        for (const OutputKind kind : outputKinds) outputs += failed(kind) + notMade(kind);
        return failedFiles + pagesNotQueued + sectionsNotQueued + outputs == 0;
    }
    bool operator==(const SettleCounts&) const = default;
};

// Everything a run of one edition asked for has settled.
struct EditionRunEnded {
    Edition edition;
    SettleCounts counts;  // of this edition's run
};
// Nothing is queuing, waiting, running or paused, and no page image or PDF is
// being written: everything asked for since the last one has settled.
struct AllSettled {
    SettleCounts counts;
};

using AppEvent = std::variant<AddressRefused, ListingBegan, EditionFound, ListingEnded, EditionRunBegan, BatchBegan,
                              BatchRefused, FolderMovedAside, PageRequested, PageQueued, PageNotQueued, BatchEnded,
                              BatchesHeld, UnfinishedTakenUp, SessionNotRestored, TileDamaged, PageSettled, OutputWritten, OutputFailed,
                              OutputNotMade, EditionRunEnded, AllSettled>;

// Visits an AppEvent with one lambda per kind: std::visit(Overloaded{...}, event).
// A view lists every kind it ignores by name (IgnoreKinds<...>{}), never with a
// catch-all, so that a new kind of event is a compile error until each view
// has said what it does with it.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// One handler for several kinds a visitor has nothing to do with.
template <class... Kinds>
struct IgnoreKinds;
template <class Kind, class... Rest>
struct IgnoreKinds<Kind, Rest...> : IgnoreKinds<Rest...> {
    using IgnoreKinds<Rest...>::operator();
    void operator()(const Kind&) const {}
};
template <>
struct IgnoreKinds<> {
    void operator()() const {}
};

// How a part of App tells what happened.
using Tell = std::function<void(const AppEvent&)>;

}  // namespace pagiro
