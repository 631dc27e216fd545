#include "batch/output_layout.h"

#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>

#include "base/file_system.h"

namespace pagiro {
namespace {

constexpr std::string_view recordName = ".pagiro-edition";
constexpr std::string_view lockName = ".pagiro-lock";
// A record is a few lines a page; more is not one of ours.
constexpr std::uintmax_t maxRecordBytes = 64 * 1024;

Failure outside(const std::filesystem::path& path) { return Failure{Cause::outsideSaveFolder, utf8FromPath(path)}; }

bool isThere(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// The record of a folder, when it has one this program can read; a record
// that is not a plain file, too large or damaged is no record.
std::optional<EditionRecord> readRecord(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > maxRecordBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
    return parseEditionRecord(text);
}

bool isEmptyFolder(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_empty(folder, error) && !error;
}

}  // namespace

OutputLayout::OutputLayout(std::filesystem::path saveFolder)
    : saveFolder_(std::move(saveFolder)), sections_(saveFolder_) {}

std::filesystem::path OutputLayout::pageFolder(const PageKey& page) const {
    return page.sectionFolder / std::to_string(page.page);
}

std::string OutputLayout::tileName(int row, int column) {
    return std::to_string(row) + "-" + std::to_string(column) + ".png";
}

std::filesystem::path OutputLayout::tile(const PageKey& page, int row, int column) const {
    return pageFolder(page) / tileName(row, column);
}

std::filesystem::path OutputLayout::pageImage(const PageKey& page) const {
    return page.sectionFolder / (std::to_string(page.page) + ".png");
}

std::filesystem::path OutputLayout::sectionPdf(const std::filesystem::path& sectionFolder) const {
    std::filesystem::path pdf = sectionFolder;
    pdf += ".pdf";
    return pdf;
}

std::filesystem::path OutputLayout::tmpBeside(const std::filesystem::path& finalFile) {
    std::filesystem::path tmp = finalFile;
    tmp += ".tmp";
    return tmp;
}

std::filesystem::path OutputLayout::validatorBeside(const std::filesystem::path& tmp) {
    std::filesystem::path validator = tmp;
    validator += ".validator";
    return validator;
}

std::optional<Failure> OutputLayout::makePageFolder(const PageKey& page) const {
    return walk(pageFolder(page), true);
}

std::optional<Failure> OutputLayout::checkWithin(const std::filesystem::path& path) const {
    return walk(path.parent_path(), false);
}

// Step by step from the save folder down, never through a symlink:
// symlink_status tells a link from the folder it points to. The save folder
// itself is the user's choice and may be reached through links of its own.
std::optional<Failure> OutputLayout::walk(const std::filesystem::path& folder, bool make) const {
    if (folder == saveFolder_) return std::nullopt;
    const std::filesystem::path relative = folder.lexically_relative(saveFolder_);
    if (relative.empty() || *relative.begin() == "..") return outside(folder);
    std::filesystem::path current = saveFolder_;
    for (const std::filesystem::path& part : relative) {
        if (part == ".") continue;
        if (part == "..") return outside(folder);
        current /= part;
        std::error_code error;
        std::filesystem::file_status status = std::filesystem::symlink_status(current, error);
        if (status.type() == std::filesystem::file_type::not_found) {
            if (!make) return std::nullopt;  // nothing further down exists either
            std::filesystem::create_directory(current, error);
            if (error) return fileFailure(error.value());
            // Made by us or by a racing run: it must be a real folder all the same.
            status = std::filesystem::symlink_status(current, error);
        }
        if (error) return fileFailure(error.value());
        if (status.type() == std::filesystem::file_type::symlink) return outside(current);
        if (status.type() != std::filesystem::file_type::directory) return fileFailure(ENOTDIR);
    }
    return std::nullopt;
}

std::filesystem::path OutputLayout::recordFile(const std::filesystem::path& sectionFolder) {
    return sectionFolder / recordName;
}

std::optional<Failure> OutputLayout::lockSaveFolder() {
    if (saveFolderLock_.held()) return std::nullopt;
    if (auto failure = makeFolders(saveFolder_)) return failure;
    return saveFolderLock_.take(saveFolder_ / lockName);
}

std::optional<Failure> OutputLayout::writeRecord(const std::filesystem::path& sectionFolder,
                                                 const EditionRecord& record) const {
    const std::filesystem::path file = recordFile(sectionFolder);
    const std::filesystem::path tmp = tmpBeside(file);
    const std::string text = formatEditionRecord(record);
    LockedFile out;
    if (auto failure = out.open(tmp)) return failure;
    if (auto failure = out.truncate(0)) return failure;
    if (auto failure = out.write(text.data(), text.size())) return failure;
    // Renamed while still locked, so no second writer slips in between.
    std::error_code error;
    std::filesystem::rename(tmp, file, error);
    if (error) return fileFailure(error.value());
    return out.close();
}

std::optional<Failure> OutputLayout::moveAside(const std::filesystem::path& what,
                                               const std::filesystem::path& companion, const std::string& tag,
                                               std::vector<MovedAside>& moved) const {
    // A folder keeps its whole name, a file its extension: "要闻_20261212",
    // "3_旧.png".
    std::error_code error;
    const bool folder = std::filesystem::symlink_status(what, error).type() == std::filesystem::file_type::directory;
    const std::filesystem::path extension = folder ? std::filesystem::path{} : what.extension();
    const std::string base = utf8FromPath(folder ? what.filename() : what.stem()) + "_" + tag;
    for (int number = 1; number < 1000; ++number) {
        const std::string name = number == 1 ? base : base + "_" + std::to_string(number);
        std::filesystem::path to = what.parent_path() / pathFromUtf8(name);
        to += extension;
        std::filesystem::path companionTo = to;
        companionTo += companion.extension();
        if (isThere(to) || (!companion.empty() && isThere(companionTo))) continue;
        if (auto failure = renameNoReplace(what, to)) {
            if (failure->cause == Cause::renameRefused) continue;  // taken meanwhile
            return failure;
        }
        moved.push_back(MovedAside{what, to});
        if (!companion.empty() && isThere(companion)) {
            if (auto failure = renameNoReplace(companion, companionTo)) return failure;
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
        const std::optional<std::filesystem::path> candidate = sections_.folderFor(section);
        if (!candidate) return outside(saveFolder_ / pathFromUtf8(section.name));
        folder = *candidate;
        if (auto known = records_.find(folder); known != records_.end() && known->second.holds(edition, section)) {
            return std::nullopt;  // claimed earlier in this run
        }
        if (auto failure = checkWithin(folder)) return failure;
        std::error_code error;
        const auto type = std::filesystem::symlink_status(folder, error).type();
        if (type == std::filesystem::file_type::symlink) return outside(folder);
        const std::optional<EditionRecord> record = readRecord(recordFile(folder));
        if (record && (record->code != section.code || record->name != section.name)) {
            sections_.refuse(section);
            continue;
        }
        EditionRecord fresh = recordFor(edition, section);
        if (record && record->holds(edition, section)) {
            fresh = *record;
        } else if (type != std::filesystem::file_type::not_found && !(record == std::nullopt && isEmptyFolder(folder))) {
            // Another edition, or files nobody can vouch for: kept whole under
            // a name that says which edition they are.
            if (auto failure = moveAside(folder, sectionPdf(folder), record ? record->date : "旧", moved)) {
                return failure;
            }
        }
        if (auto failure = walk(folder, true)) return failure;
        if (auto failure = writeRecord(folder, fresh)) return failure;
        records_.insert_or_assign(folder, std::move(fresh));
        return std::nullopt;
    }
}

std::optional<Failure> OutputLayout::claimPage(const PageKey& page, const std::string& tileAddress,
                                               std::vector<MovedAside>& moved) {
    const auto known = records_.find(page.sectionFolder);
    if (known == records_.end()) return Failure{Cause::diskError, utf8FromPath(page.sectionFolder)};
    EditionRecord& record = known->second;
    const auto address = record.tileAddresses.find(page.page);
    if (address != record.tileAddresses.end() && address->second == tileAddress) return std::nullopt;
    if (address != record.tileAddresses.end() || isThere(pageFolder(page)) || isThere(pageImage(page))) {
        // Files from another address, or that no record vouches for.
        if (isThere(pageFolder(page))) {
            if (auto failure = moveAside(pageFolder(page), pageImage(page), "旧", moved)) return failure;
        } else if (auto failure = moveAside(pageImage(page), {}, "旧", moved)) {
            return failure;
        }
    }
    EditionRecord updated = record;
    updated.tileAddresses.insert_or_assign(page.page, tileAddress);
    if (auto failure = writeRecord(page.sectionFolder, updated)) return failure;
    record = std::move(updated);
    return std::nullopt;
}

}  // namespace pagiro
