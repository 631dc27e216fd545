#pragma once
// What a save folder holds, as its edition records tell it: the editions
// found, each section with its pages and the outputs the records vouch for
// and that are on disk. Read, never changed; a record that cannot be read is
// named, never guessed at.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <optional>

#include "base/failure.h"

namespace pagiro {

struct SavedPage {
    int page = 0;
    std::string code;   // the site's page code when its tile address shows it ("A003"), else the number
    bool image = false;  // vouched for and on disk
    bool text = false;   // vouched for and on disk
};

struct SavedSection {
    std::string code;
    std::string name;
    std::filesystem::path folder;  // the section folder, today's or one moved aside
    std::vector<SavedPage> pages;  // in page order
    std::vector<int> pdfPages;     // the pages of the section PDF, when vouched for and on disk
    std::vector<int> editionPdfPages;  // the pages its record says the whole paper's PDF shows
};

struct SavedEdition {
    std::string publication;
    std::string date;
    std::vector<SavedSection> sections;  // in code order
    bool editionPdf = false;             // every section vouches for its pages in it, and it is on disk

    std::size_t pageCount() const;
};

struct SavedArchive {
    std::vector<SavedEdition> editions;             // newest first
    std::vector<std::filesystem::path> unreadable;  // folders whose record cannot be read, by name
    std::optional<Failure> failure;                 // the save folder is there but cannot be listed
};

// The records of the folders directly under saveFolder. A folder without a
// record is not one of ours and is passed over; a save folder that is not
// there holds nothing.
SavedArchive readSavedArchive(const std::filesystem::path& saveFolder);

// One section folder as its record tells it (nothing when it holds no
// record this program can read), and whether its record names pages of the
// whole paper's PDF.
struct SavedFolder {
    std::string publication;
    std::string date;
    SavedSection section;
};
std::optional<SavedFolder> readSectionFolder(const std::filesystem::path& folder);

// The editions the sections make, each edition's sections in code order, the
// newest edition first. editionPdfThere: whether an edition's whole paper's
// PDF is on disk, asked only of editions whose every section names its pages.
std::vector<SavedEdition> editionsOf(std::vector<SavedFolder> folders,
                                     const std::function<bool(const SavedEdition&)>& editionPdfThere);

// The order of section codes: shorter first, then by text ("A", "B", ..., "Z", "AA").
bool sectionCodeBefore(const std::string& a, const std::string& b);

// A page's files, as the output layout names them.
std::filesystem::path pageImageOf(const SavedSection& section, const SavedPage& page);
std::filesystem::path pageTextOf(const SavedSection& section, const SavedPage& page);

}  // namespace pagiro
