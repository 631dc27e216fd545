#pragma once
// What may leave the save folder to keep the disk in check, decided from the
// edition records and the files on disk, never from names alone: the tiles
// of a page once its image and the PDFs that show it are written and check
// out, or whole editions past an age once every page of theirs is in a PDF
// that checks out. Only a plan: the view carries it out (to the trash), and
// nothing here changes the disk.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/failure.h"
#include "catalogue/section.h"

namespace pagiro {

struct Removal {
    enum class Kind {
        tiles,          // a page folder of tiles alone, or one tile file (with its ".tmp" or "_旧" copies)
        sectionFolder,  // a section folder of an edition past its age, with its page images and texts,
                        // when it holds nothing its record does not name
        sectionFile,    // else each file (or tile folder) of it the record names, the record itself last
        sectionPdf,     // that section's PDF
        editionPdf,     // that edition's whole paper's PDF
    };
    Kind kind = Kind::tiles;
    std::filesystem::path path;
    std::size_t files = 1;  // the files it holds (a folder's, counted through its subfolders)
    Edition edition;
    int page = 0;  // tiles: their page
};

struct Kept {
    enum class Why {
        recordUnreadable,  // a folder whose record cannot be read is never touched
        pdfDamaged,        // a PDF its record vouches for does not check out (failure says why)
        notInPdf,          // pages not in a PDF that checks out, or without their image: their tiles stay
        incomplete,        // an edition past its age with a page in no PDF that checks out
        outsideSaveFolder, // a link on the way out of the save folder
        notNamed,          // a file or folder in a section folder that its record does not name: not ours
    };
    Why why = Why::incomplete;
    std::filesystem::path path;  // the folder (or the PDF) concerned
    Edition edition;
    std::vector<int> pages;           // notInPdf: the pages
    std::optional<Failure> failure;   // pdfDamaged: qpdf's refusal
};

struct DiskPlan {
    std::filesystem::path saveFolder;
    std::vector<Removal> removals;
    std::vector<Kept> kept;
    std::optional<Failure> failure;  // the save folder cannot be listed

    std::size_t files() const;
};

// "只保留 PDF" for one edition: the tiles of every page whose image the record
// vouches for and that is in its section's PDF, which the record vouches for
// and which opens with as many pages as the record names (and, when the whole
// paper's PDF is vouched for and shows the page, that one too). The page
// image stays: it is what a PDF is made again from.
DiskPlan planTilesAway(const std::filesystem::path& saveFolder, const Edition& edition, std::stop_token stop = {});

// "保留 N 天": every edition dated before today - days, whole (its section
// folders, their PDFs and its whole paper's PDF), when every page its records
// name is in a PDF that checks out; any other is kept and said. Only what
// the records name goes: anything else in a section folder (a page file
// they do not name, the user's own files and folders) stays with its
// folder, and is said. Editions whose date is not a calendar day
// ("YYYYMMDD") are not aged at all.
DiskPlan planOldEditionsAway(const std::filesystem::path& saveFolder, std::chrono::sys_days today, int days,
                             std::stop_token stop = {});

// Once stop is requested, both give up soon with a plan of what they had
// found (the closing program carries out nothing).

// Just before a path goes: nullopt while it is still there, no link, and
// inside the save folder through real folders only.
std::optional<Failure> stillInside(const std::filesystem::path& saveFolder, const std::filesystem::path& path);

// "20261212" as a calendar day; nothing for any other text.
std::optional<std::chrono::sys_days> editionDay(std::string_view date);

}  // namespace pagiro
