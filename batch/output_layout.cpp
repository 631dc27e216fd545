/*
 * Maps pages, sections and editions to paths under the save folder, makes sure each level below it
 * is a real directory rather than a link, and keeps one EditionRecord per claimed section folder
 * in records_, mirrored in the record file inside it. A section folder must be claimed through
 * claimSectionFolder or reclaimSectionFolder before its pages or outputs are recorded;
 * changeRecord fails for an unclaimed folder. Each record change is written to disk before the
 * in-memory copy changes. Files no record vouches for are renamed aside, not deleted, and each
 * move is appended to the caller's moved list.
 */
#include "batch/output_layout.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

#include "base/file_system.h"

namespace pagiro {
namespace {

// The record file lives inside each section folder, the lock file in the save folder itself.
constexpr std::string_view recordName = ".pagiro-edition";
constexpr std::string_view lockName = ".pagiro-lock";

Failure outside(const std::filesystem::path& path) { return Failure{Cause::outsideSaveFolder, utf8FromPath(path)}; }

// Any status but not found counts as there: a link, a file of any kind, or an entry whose status
// cannot be read.
bool isThere(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// A folder with nothing in it but, maybe, the first record a killed run was
// writing: no edition is there to keep.
bool holdsNothing(const std::filesystem::path& folder) {
    std::error_code error;
    // A link or a file in the folder's place is not empty.
    if (std::filesystem::symlink_status(folder, error).type() != std::filesystem::file_type::directory) return false;
    const std::filesystem::path recordTmp = OutputLayout::tmpBeside(OutputLayout::recordFile(folder));
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Any entry but the temporary record makes the folder worth keeping; a listing error also
        // counts as not empty.
        if (entry->path() != recordTmp) return false;
    }
    return !error;
}


}  // namespace

// sections_ is given the same save folder, from which folderFor hands out section folders.
OutputLayout::OutputLayout(std::filesystem::path saveFolder)
    : saveFolder_(std::move(saveFolder)), sections_(saveFolder_) {}

std::filesystem::path OutputLayout::pageFolder(const PageKey& page) const {
    return page.sectionFolder / std::to_string(page.page);
}

// Row 3, column 12 gives "3-12.png".
std::string OutputLayout::tileName(int row, int column) {
    return std::to_string(row) + "-" + std::to_string(column) + ".png";
}

std::filesystem::path OutputLayout::tile(const PageKey& page, int row, int column) const {
    // Made as one text: a path put together part by part is parsed again for
    // each part, and a restart makes a quarter of a million of them.
    std::filesystem::path::string_type text = page.sectionFolder.native();
    text += std::filesystem::path::preferred_separator;
    text += pathFromUtf8(std::to_string(page.page)).native();
    text += std::filesystem::path::preferred_separator;
    text += pathFromUtf8(tileName(row, column)).native();
    return std::filesystem::path(std::move(text));
}

std::filesystem::path OutputLayout::pageImage(const PageKey& page) const {
    return page.sectionFolder / (std::to_string(page.page) + ".png");
}

std::filesystem::path OutputLayout::pageText(const PageKey& page) const {
    return page.sectionFolder / (std::to_string(page.page) + ".txt");
}

std::filesystem::path OutputLayout::pageWords(const PageKey& page) const {
    return page.sectionFolder / (std::to_string(page.page) + ".alto.xml");
}

std::optional<std::filesystem::path> OutputLayout::editionPdf(const Edition& edition) const {
    const std::string name = edition.publication + "_" + edition.date;
    // Both come from the site: only a name that is already safe is used as it is.
    if (edition.publication.empty() || edition.date.empty() || safeFolderName(name) != name) return std::nullopt;
    return saveFolder_ / pathFromUtf8(name + ".pdf");
}

// The PDF sits beside its folder, not in it: "<save>/要闻" gives "<save>/要闻.pdf".
std::filesystem::path OutputLayout::sectionPdf(const std::filesystem::path& sectionFolder) const {
    std::filesystem::path pdf = sectionFolder;
    pdf += ".pdf";
    return pdf;
}

// The suffix goes on the whole name: ".pagiro-edition" becomes ".pagiro-edition.tmp", the one
// entry holdsNothing tolerates.
std::filesystem::path OutputLayout::tmpBeside(const std::filesystem::path& finalFile) {
    std::filesystem::path tmp = finalFile;
    tmp += ".tmp";
    return tmp;
}

// A further suffix on the temporary name, as in "3.png.tmp.validator".
std::filesystem::path OutputLayout::validatorBeside(const std::filesystem::path& tmp) {
    std::filesystem::path validator = tmp;
    validator += ".validator";
    return validator;
}

// Creates each missing level from the save folder down to the page folder.
std::optional<Failure> OutputLayout::makePageFolder(const PageKey& page) const {
    return walk(pageFolder(page), true);
}

// Checks the levels above path without creating any; a missing level ends the check with success,
// since nothing below it exists.
std::optional<Failure> OutputLayout::checkWithin(const std::filesystem::path& path) const {
    return walk(path.parent_path(), false);
}

// Step by step from the save folder down, never through a symlink:
// symlink_status tells a link from the folder it points to. The save folder
// itself is the user's choice and may be reached through links of its own.
std::optional<Failure> OutputLayout::walk(const std::filesystem::path& folder, bool make) const {
    // The save folder is accepted as it is, links included.
    if (folder == saveFolder_) return std::nullopt;
    const std::filesystem::path relative = folder.lexically_relative(saveFolder_);
    // An empty relative path means the two are unrelated; one starting with ".." lies beside or
    // above the save folder. With save folder "/s", "/t/x" gives "../t/x" and is refused.
    if (relative.empty() || *relative.begin() == "..") return outside(folder);
    std::filesystem::path current = saveFolder_;
    for (const std::filesystem::path& part : relative) {
        if (part == ".") continue;
        // A ".." further down could climb back out, so it is refused too.
        if (part == "..") return outside(folder);
        current /= part;
        std::error_code error;
        std::filesystem::file_status status = std::filesystem::symlink_status(current, error);
        if (status.type() == std::filesystem::file_type::not_found) {
            if (!make) return std::nullopt;  // nothing further down exists either
            std::filesystem::create_directory(current, error);
            // A failed creation names the level it stopped at.
            if (error) return namingPath(fileFailure(error.value()), current);
            // Made by us or by a racing run: it must be a real folder all the same.
            status = std::filesystem::symlink_status(current, error);
        }
        if (error) return namingPath(fileFailure(error.value()), current);
        // A link is refused even when it points inside the save folder, so nothing is written
        // through one.
        if (status.type() == std::filesystem::file_type::symlink) return outside(current);
        // A plain file in a folder's place is reported as not a directory.
        if (status.type() != std::filesystem::file_type::directory) return namingPath(fileFailure(ENOTDIR), current);
    }
    return std::nullopt;
}

std::filesystem::path OutputLayout::recordFile(const std::filesystem::path& sectionFolder) {
    return sectionFolder / recordName;
}

std::optional<Failure> OutputLayout::lockSaveFolder() {
    // A second call while the lock is held does nothing.
    if (saveFolderLock_.held()) return std::nullopt;
    // The save folder must exist before its lock file can be taken in it.
    if (auto failure = makeFolders(saveFolder_)) return failure;
    return saveFolderLock_.take(saveFolder_ / lockName);
}

std::optional<Failure> OutputLayout::writeRecord(const std::filesystem::path& sectionFolder,
                                                 const EditionRecord& record) const {
    const std::filesystem::path file = recordFile(sectionFolder);
    const std::filesystem::path tmp = tmpBeside(file);
    // Never a record the reader would refuse: the folder would be moved aside on every run.
    const std::optional<std::string> text = formatEditionRecord(record);
    // Refused before anything is written, so the record on disk stays as it was.
    if (!text) return Failure{Cause::tooLarge, utf8FromPath(file)};
    LockedFile out;
    if (auto failure = out.open(tmp)) return failure;  // names its path
    // The temporary file may be left by a killed run and longer than the new text; truncating
    // first leaves no old bytes after the new ones.
    if (auto failure = out.truncate(0)) return namingPath(*failure, tmp);
    if (auto failure = out.write(text->data(), text->size())) return namingPath(*failure, tmp);
    // Renamed while still locked, so no second writer slips in between.
    std::error_code error;
    // Replaces any earlier record; when the rename fails the earlier record stays in place.
    std::filesystem::rename(tmp, file, error);
    if (error) return namingPath(fileFailure(error.value()), file);
    if (auto failure = out.close()) return namingPath(*failure, tmp);
    return std::nullopt;
}

std::optional<Failure> OutputLayout::moveAside(const std::filesystem::path& what,
                                               const std::filesystem::path& companion, const std::string& tag,
                                               std::vector<MovedAside>& moved) const {
    // A folder keeps its whole name, a file its extension: "要闻_20261212",
    // "3_旧.png".
    std::error_code error;
    // Whether it is a folder decides how its name is split.
    const bool folder = std::filesystem::symlink_status(what, error).type() == std::filesystem::file_type::directory;
    // For "3.png" the stem is "3" and the extension ".png"; a folder named "a.b" keeps "a.b"
    // whole.
    const std::filesystem::path extension = folder ? std::filesystem::path{} : what.extension();
    const std::string base = utf8FromPath(folder ? what.filename() : what.stem()) + "_" + tag;
    // Tries the bare name, then "_2" up to "_999": "3_旧.png", "3_旧_2.png"; when all are taken the
    // move is refused, naming what.
    for (int number = 1; number < 1000; ++number) {
        const std::string name = number == 1 ? base : base + "_" + std::to_string(number);
        std::filesystem::path to = what.parent_path() / pathFromUtf8(name);
        to += extension;
        std::filesystem::path companionTo = to;
        // The companion takes the same base with its own extension: folder "3" becoming "3_旧"
        // brings "3.png" to "3_旧.png".
        companionTo += companion.extension();
        // A number is used only when both names are free, so the pair stays matched.
        if (isThere(to) || (!companion.empty() && isThere(companionTo))) continue;
        if (auto failure = renameNoReplace(what, to)) {
            if (failure->cause == Cause::renameRefused) continue;  // taken meanwhile
            return failure;  // names its path
        }
        // Recorded before the companion is tried, so a failure with the companion still reports
        // the entry already moved.
        moved.push_back(MovedAside{what, to});
        if (!companion.empty() && isThere(companion)) {
            // Any other refusal names its path already.
            if (auto failure = renameNoReplace(companion, companionTo)) {
                // A refusal here means the companion's new name appeared after the check; the main
                // entry stays moved.
                return failure->cause == Cause::renameRefused ? namingPath(*failure, companion) : *failure;
            }
            moved.push_back(MovedAside{companion, companionTo});
        }
        return std::nullopt;
    }
    return Failure{Cause::renameRefused, utf8FromPath(what)};
}

std::optional<Failure> OutputLayout::claimSectionFolder(const Edition& edition, const Section& section,
                                                        std::filesystem::path& folder,
                                                        std::vector<MovedAside>& moved) {
    // Each refusal takes a name out of the running, so this ends.
    while (true) {
        // folderFor gives the folder this section would use now; none is reported as a path
        // outside the save folder.
        const std::optional<std::filesystem::path> candidate = sections_.folderFor(section);
        if (!candidate) return outside(saveFolder_ / pathFromUtf8(section.name));
        folder = *candidate;
        // A folder claimed earlier for this same edition and section is reused without touching
        // the disk again.
        if (auto known = records_.find(folder); known != records_.end() && known->second.holds(edition, section)) {
            return std::nullopt;  // claimed earlier in this run
        }
        if (auto failure = checkWithin(folder)) return failure;
        std::error_code error;
        const auto type = std::filesystem::symlink_status(folder, error).type();
        // A link in the section folder's place is refused, whatever it points to.
        if (type == std::filesystem::file_type::symlink) return outside(folder);
        const std::optional<EditionRecord> record = readEditionRecord(recordFile(folder));
        // The folder holds another section: this name is refused for the section and the loop asks
        // folderFor for the next one.
        if (record && (record->code != section.code || record->name != section.name)) {
            sections_.refuse(section);
            continue;
        }
        EditionRecord fresh = recordFor(edition, section);
        // The same edition's record is kept whole, so the outputs it names stay vouched for across
        // runs.
        if (record && record->holds(edition, section)) {
            fresh = *record;
        } else if (type != std::filesystem::file_type::not_found && !holdsNothing(folder)) {
            // Another edition, or files nobody can vouch for (a file in the
            // folder's place too, whatever its size): kept whole under a name
            // that says which edition they are.
            if (auto failure = moveAside(folder, sectionPdf(folder), record ? record->date : "旧", moved)) {
                return failure;
            }
        }
        // Creates the folder or checks the existing one is a real directory; a folder holding only
        // the temporary record is reused, and writeRecord truncates that file.
        if (auto failure = walk(folder, true)) return failure;
        // Written before it enters records_, so the cache never holds a folder whose record write
        // failed.
        if (auto failure = writeRecord(folder, fresh)) return failure;
        records_.insert_or_assign(folder, std::move(fresh));
        // Files the new record does not vouch for are moved out of the claimed folder's way.
        return setAsideUnvouched(folder, moved);
    }
}

std::optional<Failure> OutputLayout::setAsideUnvouched(const std::filesystem::path& sectionFolder,
                                                       std::vector<MovedAside>& moved) {
    // at() needs the folder claimed; claimSectionFolder inserts it just before calling.
    const EditionRecord& record = records_.at(sectionFolder);
    // A PDF left without its folder, or one this edition's record never wrote.
    if (record.sectionPdf.empty()) {
        // With no section PDF recorded, a PDF beside the folder is from an unknown run or another
        // edition.
        if (auto failure = setAside(sectionPdf(sectionFolder), moved)) return failure;
    }
    // Only pages with a tile address are looked at; each whose image is not recorded has any image
    // file set aside.
    for (const auto& [page, address] : record.tileAddresses) {
        if (record.pageImages.contains(page)) continue;
        if (auto failure = setAside(pageImage(PageKey{sectionFolder, page}), moved)) return failure;
    }
    return std::nullopt;
}

std::optional<Failure> OutputLayout::setAside(const std::filesystem::path& output,
                                              std::vector<MovedAside>& moved) const {
    // Nothing to move when the output is absent.
    if (!isThere(output)) return std::nullopt;
    if (auto failure = checkWithin(output)) return failure;
    // Tagged "旧" and moved alone, with no companion.
    return moveAside(output, {}, "旧", moved);
}

template <class Change>
std::optional<Failure> OutputLayout::changeRecord(const std::filesystem::path& sectionFolder, Change&& change) {
    const auto known = records_.find(sectionFolder);
    // A folder never claimed has no record to change; reported as a disk error naming its record
    // file.
    if (known == records_.end()) return Failure{Cause::diskError, utf8FromPath(recordFile(sectionFolder))};
    EditionRecord updated = known->second;
    change(updated);
    // No write when the change leaves the record equal, as when a text is marked again for a page
    // already marked.
    if (updated == known->second) return std::nullopt;
    // records_ changes only after the write succeeds.
    if (auto failure = writeRecord(sectionFolder, updated)) return failure;
    known->second = std::move(updated);
    return std::nullopt;
}

const EditionRecord* OutputLayout::recordOf(const std::filesystem::path& sectionFolder) const {
    const auto known = records_.find(sectionFolder);
    // Null for a folder not claimed in this run.
    return known == records_.end() ? nullptr : &known->second;
}

bool OutputLayout::vouchesForPageImage(const PageKey& page) const {
    const EditionRecord* record = recordOf(page.sectionFolder);
    // Both the record and a file at the path are needed; a deleted image is no longer vouched for.
    return record && record->pageImages.contains(page.page) && isThere(pageImage(page));
}

bool OutputLayout::vouchesForSectionPdf(const std::filesystem::path& sectionFolder,
                                        const std::vector<int>& pages) const {
    const EditionRecord* record = recordOf(sectionFolder);
    // The recorded list must equal the asked one in order: recorded {1,2,3} does not vouch for
    // {1,3} or {3,2,1}.
    return record && !pages.empty() && record->sectionPdf == pages && isThere(sectionPdf(sectionFolder));
}

std::optional<Failure> OutputLayout::pageImageWritten(const PageKey& page) {
    return changeRecord(page.sectionFolder, [&](EditionRecord& record) {
        record.pageImages.insert(page.page);
        // The PDFs showed the page as it was before, and its text was read from it.
        const std::pair<std::vector<int>*, std::set<int>*> pdfs[] = {{&record.sectionPdf, &record.sectionPdfTexts},
                                                                     {&record.editionPdf, &record.editionPdfTexts}};
        // A PDF that contains the page is no longer vouched for, nor its text layer: with
        // sectionPdf {1,2,3} and page 2 rewritten, sectionPdf becomes empty.
        for (const auto& [pdf, texts] : pdfs) {
            if (std::find(pdf->begin(), pdf->end(), page.page) == pdf->end()) continue;
            pdf->clear();
            texts->clear();
        }
        // The page's text and words were read from the old image, so they drop out, as does its
        // place in either text layer.
        record.texts.erase(page.page);
        record.words.erase(page.page);
        record.sectionPdfTexts.erase(page.page);
        record.editionPdfTexts.erase(page.page);
    });
}

std::optional<Failure> OutputLayout::pageTextWritten(const PageKey& page, bool words) {
    return changeRecord(page.sectionFolder, [&](EditionRecord& record) {
        // A text is recorded only over a recorded image, the same rule parseEditionRecord checks
        // on reading.
        if (!record.pageImages.contains(page.page)) return;
        record.texts.insert(page.page);
        // Words are recorded only together with a text.
        if (words) record.words.insert(page.page);
    });
}

bool OutputLayout::vouchesForPageWords(const PageKey& page) const {
    const EditionRecord* record = recordOf(page.sectionFolder);
    return record && record->words.contains(page.page) && isThere(pageWords(page));
}

bool OutputLayout::vouchesForPageText(const PageKey& page) const {
    const EditionRecord* record = recordOf(page.sectionFolder);
    return record && record->texts.contains(page.page) && isThere(pageText(page));
}

bool OutputLayout::vouchesForEditionPdf(const Edition& edition, const std::vector<EditionPart>& parts) const {
    const std::optional<std::filesystem::path> pdf = editionPdf(edition);
    // No path for this edition, or no parts, vouches for nothing.
    if (!pdf || parts.empty()) return false;
    for (const EditionPart& part : parts) {
        const EditionRecord* record = recordOf(part.sectionFolder);
        // Each part's record must name exactly its pages, in order, and this same edition; a part
        // whose folder is unclaimed makes the answer false.
        if (!record || part.pages.empty() || record->editionPdf != part.pages || record->publication != edition.publication ||
            record->date != edition.date) {
            return false;
        }
    }
    // The file is checked last, once every record agrees.
    return isThere(*pdf);
}

std::optional<Failure> OutputLayout::editionPdfWritten(const std::vector<EditionPart>& parts) {
    for (const EditionPart& part : parts) {
        // Parts are updated one at a time; a failed write stops the loop with the earlier parts
        // already recorded.
        const auto written = [&](EditionRecord& record) {
            record.editionPdf = part.pages;
            // Only texts the record still vouches for: a text read again
            // since is laid by the next writing.
            record.editionPdfTexts.clear();
            for (const int page : part.texts) {
                if (record.texts.contains(page)) record.editionPdfTexts.insert(page);
            }
        };
        if (auto failure = changeRecord(part.sectionFolder, written)) {
            return failure;
        }
    }
    return std::nullopt;
}

std::optional<Failure> OutputLayout::sectionPdfWritten(const std::filesystem::path& sectionFolder,
                                                       const std::vector<int>& pages, const std::set<int>& texts) {
    return changeRecord(sectionFolder, [&](EditionRecord& record) {
        // Only pages the record holds a text for enter the text layer, the rule the parser checks.
        record.sectionPdf = pages;
        record.sectionPdfTexts.clear();
        for (const int page : texts) {
            if (record.texts.contains(page)) record.sectionPdfTexts.insert(page);
        }
    });
}

std::optional<Failure> OutputLayout::reclaimSectionFolder(const Edition& edition, const Section& section,
                                                          const std::filesystem::path& sectionFolder, bool& ours,
                                                          std::vector<MovedAside>& moved) {
    ours = false;
    // A folder claimed in this run is ours only if claimed for this same edition and section.
    if (const EditionRecord* record = recordOf(sectionFolder)) {
        ours = record->holds(edition, section);
        return std::nullopt;
    }
    // When folderFor now gives another folder, this one is left alone and not ours.
    if (sections_.folderFor(section) != sectionFolder) return std::nullopt;
    if (auto failure = checkWithin(sectionFolder)) return failure;
    if (isThere(sectionFolder)) {
        const std::optional<EditionRecord> onDisk = readEditionRecord(recordFile(sectionFolder));
        // An existing folder without this edition's record is left untouched.
        if (!onDisk || !onDisk->holds(edition, section)) return std::nullopt;
    }
    // Still this edition's, or gone (moved aside or deleted) and made anew.
    std::filesystem::path claimed;
    if (auto failure = claimSectionFolder(edition, section, claimed, moved)) return failure;
    // Ours only when the claim lands on the same folder; a refusal can send the section to another
    // name.
    ours = claimed == sectionFolder;
    return std::nullopt;
}

std::optional<Failure> OutputLayout::reclaimPage(const PageKey& page, const std::string& tileAddress, bool& ours,
                                                 std::vector<MovedAside>& moved) {
    ours = false;
    const EditionRecord* record = recordOf(page.sectionFolder);
    // Pages of an unclaimed folder are not ours.
    if (!record) return std::nullopt;
    const auto address = record->tileAddresses.find(page.page);
    // A page recorded under another tile address is left as it is and is not ours.
    if (address != record->tileAddresses.end() && address->second != tileAddress) return std::nullopt;
    if (address == record->tileAddresses.end()) {
        // A page not yet recorded is claimed, which may move old files aside.
        if (auto failure = claimPage(page, tileAddress, moved)) return failure;
    }
    // The page folder is made or checked in both cases before tiles go in.
    if (auto failure = makePageFolder(page)) return failure;
    ours = true;
    return std::nullopt;
}

std::optional<Failure> OutputLayout::claimPage(const PageKey& page, const std::string& tileAddress,
                                               std::vector<MovedAside>& moved) {
    const auto known = records_.find(page.sectionFolder);
    if (known == records_.end()) return Failure{Cause::diskError, utf8FromPath(recordFile(page.sectionFolder))};
    const EditionRecord& record = known->second;
    const auto address = record.tileAddresses.find(page.page);
    // Same address already recorded: nothing to move or change.
    if (address != record.tileAddresses.end() && address->second == tileAddress) return std::nullopt;
    // Moved aside when the record gives another address, or when a folder or image exists that no
    // address vouches for.
    if (address != record.tileAddresses.end() || isThere(pageFolder(page)) || isThere(pageImage(page))) {
        // Files from another address, or that no record vouches for.
        if (isThere(pageFolder(page))) {
            // The page folder moves with its image as companion: "3" and "3.png" become "3_旧" and
            // "3_旧.png".
            if (auto failure = moveAside(pageFolder(page), pageImage(page), "旧", moved)) return failure;
        } else if (auto failure = moveAside(pageImage(page), {}, "旧", moved)) {
            return failure;
        }
    }
    const bool pdfShowedPage = std::find(record.sectionPdf.begin(), record.sectionPdf.end(), page.page) !=
                               record.sectionPdf.end();
    if (pdfShowedPage) {
        // The section PDF showed the old page, so it is moved aside before the record stops naming
        // it.
        if (auto failure = setAside(sectionPdf(page.sectionFolder), moved)) return failure;
    }
    return changeRecord(page.sectionFolder, [&](EditionRecord& updated) {
        // The new address replaces any old one, and each output of the page is dropped from the
        // record.
        updated.tileAddresses.insert_or_assign(page.page, tileAddress);
        updated.pageImages.erase(page.page);
        updated.texts.erase(page.page);
        updated.words.erase(page.page);
        updated.sectionPdfTexts.erase(page.page);
        updated.editionPdfTexts.erase(page.page);
        if (pdfShowedPage) {
            updated.sectionPdf.clear();
            updated.sectionPdfTexts.clear();
        }
        // An edition PDF containing the page loses its record entries; the file itself stays where
        // it is, and vouchesForEditionPdf answers false for it.
        if (std::find(updated.editionPdf.begin(), updated.editionPdf.end(), page.page) != updated.editionPdf.end()) {
            updated.editionPdf.clear();
            updated.editionPdfTexts.clear();
        }
    });
}

}  // namespace pagiro
