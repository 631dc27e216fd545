#pragma once
// What happened, told to the views as typed events. Each view turns them into
// its own words: the window into its status texts, pagiro-get into its lines
// and its summary. No view reads a status text or a path back to learn what
// happened.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/failure.h"
#include "batch/output_layout.h"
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

// A batch ("批量下载此页") comes to the front of the line.
struct BatchBegan {
    Section section;
};
// The section gives no pages or no folder: nothing of it is queued.
struct BatchRefused {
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

// A page whose every tile has settled (finished or failed).
struct PageReport {
    std::string section;
    PageKey page;
    std::size_t tiles = 0;
    std::size_t failedTiles = 0;            // failed, deleted or never queued
    std::filesystem::path image;            // empty when not written
    std::optional<Failure> imageFailure;    // why the image could not be written
    bool imageFound = false;                // the image was on disk already, vouched for by the record
};
struct PageSettled {
    PageReport report;
};
struct SectionPdfWritten {
    std::string section;
    std::filesystem::path sectionFolder;
    std::filesystem::path pdf;
    bool found = false;  // on disk already, vouched for by the record
};
struct SectionPdfFailed {
    std::string section;
    std::filesystem::path sectionFolder;
    std::filesystem::path pdf;
    Failure failure;
};

// What is missing of everything asked for, as it stands now.
struct SettleCounts {
    std::size_t finishedFiles = 0;
    std::size_t failedFiles = 0;
    std::size_t pagesNotQueued = 0;
    std::size_t sectionsNotQueued = 0;
    std::size_t pagesNotAssembled = 0;  // page images that could not be written
    std::size_t pdfsNotWritten = 0;

    bool complete() const {
        return failedFiles + pagesNotQueued + sectionsNotQueued + pagesNotAssembled + pdfsNotWritten == 0;
    }
    bool operator==(const SettleCounts&) const = default;
};
// Nothing is queuing, waiting, running or paused, and no page image or PDF is
// being written: everything asked for since the last one has settled.
struct AllSettled {
    SettleCounts counts;
};

using AppEvent = std::variant<AddressRefused, ListingBegan, EditionFound, ListingEnded, BatchBegan, BatchRefused,
                              FolderMovedAside, PageRequested, PageQueued, PageNotQueued, BatchEnded, BatchesHeld,
                              SessionNotRestored, TileDamaged, PageSettled, SectionPdfWritten, SectionPdfFailed,
                              AllSettled>;

// Visits an AppEvent with one lambda per kind: std::visit(Overloaded{...}, event).
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// How a part of App tells what happened.
using Tell = std::function<void(const AppEvent&)>;

}  // namespace pagiro
