#pragma once
// Where every file of a run lands, decided in one place: the section folder,
// the page folder, each tile, the page image, the section PDF and the ".tmp"
// beside a final file. Nothing else builds a path below the save folder.
//
// Every folder it makes or hands out is a real folder inside the save folder:
// a symlink on the way is refused with outsideSaveFolder instead of being
// followed, a file where a folder should be with a disk error.

#include <compare>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/locked_file.h"
#include "batch/edition_record.h"
#include "batch/section_folders.h"
#include "catalogue/section.h"

namespace pagiro {

// One page of one section folder: names a page across batches.
struct PageKey {
    std::filesystem::path sectionFolder;
    int page = 0;

    auto operator<=>(const PageKey&) const = default;
};

// A folder (or a PDF) that held another edition, or files of unknown origin,
// and was given another name so that nothing in it is lost or mixed.
struct MovedAside {
    std::filesystem::path from;
    std::filesystem::path to;
};

// Not thread-safe: the batch asks from one thread.
class OutputLayout {
public:
    explicit OutputLayout(std::filesystem::path saveFolder);

    const std::filesystem::path& saveFolder() const { return saveFolder_; }

    std::filesystem::path pageFolder(const PageKey& page) const;
    std::filesystem::path tile(const PageKey& page, int row, int column) const;
    // The shown name of a tile: "<row>-<column>.png".
    static std::string tileName(int row, int column);
    // Beside the page folder: "<section>/<page>.png".
    std::filesystem::path pageImage(const PageKey& page) const;
    // Beside the page image: "<section>/<page>.txt".
    std::filesystem::path pageText(const PageKey& page) const;
    // Beside the page's text, its words with their boxes: "<section>/<page>.alto.xml".
    std::filesystem::path pageWords(const PageKey& page) const;
    // Beside the section folder: "<section>.pdf".
    std::filesystem::path sectionPdf(const std::filesystem::path& sectionFolder) const;
    // The whole paper's, beside the section folders: "<publication>_<date>.pdf",
    // so that a month of them sorts by day. Nothing when the publication or
    // the date would not make a plain file name.
    std::optional<std::filesystem::path> editionPdf(const Edition& edition) const;
    // Where a final file is written before it gets its name.
    static std::filesystem::path tmpBeside(const std::filesystem::path& finalFile);
    // What vouches for a ".tmp"'s bytes across runs (the server's validator).
    static std::filesystem::path validatorBeside(const std::filesystem::path& tmp);

    // The save folder is used by one program at a time: held until the
    // layout goes, and its file removed then. fileBusy when another program
    // holds it; a lock left by a program that died is not held by anyone.
    std::optional<Failure> lockSaveFolder();

    // The folder for this edition of the section, with its record written.
    // A folder whose record names another section is left to it and the
    // section gets its own; one that holds another edition of the section,
    // or files without a readable record, is first moved aside whole, with
    // its PDF (told in moved). Files in the folder count as done only after
    // this, and only for pages whose tile address the record confirms.
    std::optional<Failure> claimSectionFolder(const Edition& edition, const Section& section,
                                              std::filesystem::path& folder, std::vector<MovedAside>& moved);
    // Before a page's tiles are queued: records its tile address. A page that
    // held another address keeps its files under another name (told in moved),
    // and so does the section's PDF, which showed the old page.
    std::optional<Failure> claimPage(const PageKey& page, const std::string& tileAddress,
                                     std::vector<MovedAside>& moved);

    // A section an earlier run of this program had claimed, taken up again
    // only when the folder this run gives it is the same and still holds
    // this edition (or is gone, and is made anew). Nothing of another
    // edition is moved aside for it: ours is false and it is left alone.
    std::optional<Failure> reclaimSectionFolder(const Edition& edition, const Section& section,
                                                const std::filesystem::path& sectionFolder, bool& ours,
                                                std::vector<MovedAside>& moved);
    // A page of a section taken up again: ours only when its record names
    // the same tile address (or none yet: then it is claimed as a new one).
    std::optional<Failure> reclaimPage(const PageKey& page, const std::string& tileAddress, bool& ours,
                                       std::vector<MovedAside>& moved);
    // The record of a section folder claimed in this run.
    const EditionRecord* recordOf(const std::filesystem::path& sectionFolder) const;

    // Outputs count as made only when the record vouches for them: written
    // for this edition, from the pages it names, and still on disk.
    bool vouchesForPageImage(const PageKey& page) const;
    bool vouchesForPageText(const PageKey& page) const;
    bool vouchesForPageWords(const PageKey& page) const;
    bool vouchesForSectionPdf(const std::filesystem::path& sectionFolder, const std::vector<int>& pages) const;
    // The whole paper's PDF: every section of the edition, each with the
    // pages (in order) the PDF must show.
    struct EditionPart {
        std::filesystem::path sectionFolder;
        std::vector<int> pages;
        std::set<int> texts;  // the pages whose texts it carries
    };
    bool vouchesForEditionPdf(const Edition& edition, const std::vector<EditionPart>& parts) const;
    // Told once an output is written; the record then vouches for it. A new
    // image of a page leaves the PDFs that showed it unvouched.
    std::optional<Failure> pageImageWritten(const PageKey& page);
    // texts: the pages whose texts the PDF carries as its text layer.
    std::optional<Failure> sectionPdfWritten(const std::filesystem::path& sectionFolder, const std::vector<int>& pages,
                                             const std::set<int>& texts = {});
    std::optional<Failure> editionPdfWritten(const std::vector<EditionPart>& parts);
    // words: the page's words file was written with it.
    std::optional<Failure> pageTextWritten(const PageKey& page, bool words = false);
    // An output file the record does not vouch for, in the way of a new one:
    // given another name, never overwritten.
    std::optional<Failure> setAside(const std::filesystem::path& output, std::vector<MovedAside>& moved) const;

    // Makes the page folder and every folder above it up to the save folder,
    // each a real folder (no symlink on the way). nullopt when it is there.
    std::optional<Failure> makePageFolder(const PageKey& page) const;
    // Checks without making anything: every existing folder between the save
    // folder and path is a real folder. nullopt when it holds.
    std::optional<Failure> checkWithin(const std::filesystem::path& path) const;

    // The record's place in a section folder.
    static std::filesystem::path recordFile(const std::filesystem::path& sectionFolder);

private:
    std::optional<Failure> walk(const std::filesystem::path& folder, bool make) const;
    std::optional<Failure> writeRecord(const std::filesystem::path& sectionFolder, const EditionRecord& record) const;
    // The record with change made, written, then kept.
    template <class Change>
    std::optional<Failure> changeRecord(const std::filesystem::path& sectionFolder, Change&& change);
    // Outputs beside a claimed folder that its record does not vouch for go aside.
    std::optional<Failure> setAsideUnvouched(const std::filesystem::path& sectionFolder,
                                             std::vector<MovedAside>& moved);
    // Gives what to the first free "<name>_<tag>", "<name>_<tag>_2", ... beside it,
    // together with its companion (a PDF or page image) when there is one.
    std::optional<Failure> moveAside(const std::filesystem::path& what, const std::filesystem::path& companion,
                                     const std::string& tag, std::vector<MovedAside>& moved) const;

    std::filesystem::path saveFolder_;
    SectionFolders sections_;
    LockFile saveFolderLock_;  // removed again when the layout goes
    std::map<std::filesystem::path, EditionRecord> records_;  // by section folder, as written
};

}  // namespace pagiro
