#pragma once
// The archive day by day, as the window's "归档" page shows it: which days
// hold a whole edition, which a part of one and which none since the first
// saved, what a day holds (its whole paper's PDF, its sections' PDFs and
// pages), and where a search hit is shown.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/saved_archive.h"
#include "outputs/output_plan.h"

namespace pagiro {

struct ArchivePage;

enum class DayMark {
    complete,  // every output asked for is vouched, for every page its records name
    partial,   // some output is missing
    missing,   // no edition, since the first day that has one
};

// The plan of a saved edition, from what its records vouch for and is on
// disk: for pages (by section code; nothing: every page its record names)
// and the kinds asked. The kinds its run made (texts, the whole paper's PDF)
// count as asked whatever the settings say now.
OutputPlan planOfSaved(const SavedEdition& edition, OutputSet asked,
                       const std::map<std::string, std::vector<int>>& pages = {});

// By date ("20261212"), from the first saved edition's day to today
// (YYYYMMDD) or the newest edition's, whichever is later. Editions whose
// date is not a calendar day are passed over. A day is complete when its
// editions' plans are (the kinds asked: asked, and what their runs made).
std::map<std::string, DayMark> markDays(const SavedArchive& archive, std::string_view today,
                                        OutputSet asked = outputsAsked(true, false, false));

// One line of a day's list, with the file a double-click opens (none for a
// page that is missing).
struct DayEntry {
    enum class Kind { editionPdf, sectionPdf, page, missingPage };
    Kind kind = Kind::page;
    int depth = 0;  // 0: the whole paper and each section; 1: a section's pages and PDF
    std::string label;
    std::optional<std::filesystem::path> file;
};
// The editions of the day (of every publication), each whole paper's PDF
// first when it is there, then section by section: the section, its PDF when
// it is there, and its pages.
std::vector<DayEntry> entriesOfDay(const SavedArchive& archive, std::string_view date,
                                   const std::filesystem::path& saveFolder);

// Where a search hit is shown: the page of its section's PDF when that PDF
// holds it, else the page image.
struct HitPlace {
    std::filesystem::path file;
    std::optional<int> pdfPage;  // 0-based, when file is a PDF
};
std::optional<HitPlace> placeOfHit(const SavedArchive& archive, const ArchivePage& hit,
                                   const std::filesystem::path& saveFolder);

}  // namespace pagiro

namespace pagiro {

struct IndexOpening;

// The page's status after reading: how many editions, and each folder whose
// record could not be read, or why the save folder could not be listed.
std::string archiveStatus(const SavedArchive& archive);
// After a search: the hits, or why there are none, and what opening the
// index did that the user should know (made anew, a damaged file set aside,
// text files it could not take).
// more: there are hits beyond those shown.
std::string searchStatus(const std::optional<Failure>& failure, const IndexOpening& opening, std::size_t hits,
                         bool more = false);

}  // namespace pagiro
