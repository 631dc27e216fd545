/*
 * Builds the SavedArchive view of a save folder: readSavedArchive lists its direct subfolders and
 * reads each record through readSectionFolder, and sectionFrom marks a page's image, text or the
 * section PDF only when the record names it and a plain file stands at the layout's path.
 * editionsOf then groups folders by publication and date, sorts each edition's sections by code,
 * asks the caller about the whole paper's PDF, and puts editions newest first. Nothing on disk is
 * written.
 */
#include "archive/saved_archive.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>
#include <tuple>

#include "base/file_system.h"
#include "base/text.h"
#include "batch/edition_record.h"
#include "batch/output_layout.h"

namespace pagiro {
namespace {

// Only a plain file counts: a link in its place is not what the record vouched for.
bool isPlainFile(const std::filesystem::path& path) {
    std::error_code error;
    // On an error the type is not regular, so a missing or unreadable path counts as no file.
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

// The last part of the tile address without its trailing "_", when it is a
// short plain code that ends in the page's number ("/tiles/2026-12-12/A003_"
// -> "A003").
std::string pageCodeOf(const std::string& tileAddress, int page) {
    // Example "/tiles/2026-12-12/A003_" for page 3: "A003_" after the slash, "A003" once trimmed;
    // an empty code, one over 16 characters, one with other characters, or one whose trailing
    // number is not the page gives the decimal page number instead.
    std::string_view code = tileAddress;
    if (const auto slash = code.rfind('/'); slash != std::string_view::npos) code.remove_prefix(slash + 1);
    while (!code.empty() && code.back() == '_') code.remove_suffix(1);
    const bool plain = !code.empty() && code.size() <= 16 && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
    if (plain && trailingNumber(code) == page) return std::string(code);
    return std::to_string(page);
}

SavedSection sectionFrom(const EditionRecord& record, const std::filesystem::path& folder,
                         const OutputLayout& layout) {
    SavedSection section{record.code, record.name, folder, {}, {}, record.editionPdf};
    section.pages.reserve(record.tileAddresses.size());
    for (const auto& [page, address] : record.tileAddresses) {
        const PageKey key{folder, page};
        // Only what the record vouches for is looked for on disk.
        const bool image = record.pageImages.contains(page) && isPlainFile(layout.pageImage(key));
        const bool text = record.texts.contains(page) && isPlainFile(layout.pageText(key));
        section.pages.push_back(SavedPage{page, pageCodeOf(address, page), image, text});
    }
    // pdfPages stays empty when the record names no section PDF pages or no plain file is there,
    // so empty means no usable section PDF.
    if (!record.sectionPdf.empty() && isPlainFile(layout.sectionPdf(folder))) section.pdfPages = record.sectionPdf;
    return section;
}

}  // namespace

std::size_t SavedEdition::pageCount() const {
    std::size_t count = 0;
    for (const SavedSection& section : sections) count += section.pages.size();
    return count;
}

bool sectionCodeBefore(const std::string& a, const std::string& b) {
    // Length first, so "Z" comes before "AA"; same length compares text, "AB" before "AC".
    return std::forward_as_tuple(a.size(), a) < std::forward_as_tuple(b.size(), b);
}

std::filesystem::path pageImageOf(const SavedSection& section, const SavedPage& page) {
    // The layout is made with an empty save folder, just as readSectionFolder makes it, so these
    // paths agree with the ones sectionFrom checked.
    return OutputLayout({}).pageImage(PageKey{section.folder, page.page});
}

std::filesystem::path pageTextOf(const SavedSection& section, const SavedPage& page) {
    return OutputLayout({}).pageText(PageKey{section.folder, page.page});
}

std::optional<SavedFolder> readSectionFolder(const std::filesystem::path& folder) {
    const std::optional<EditionRecord> record = readEditionRecord(OutputLayout::recordFile(folder));
    // Absent and unreadable records both give nothing here; readSavedArchive tells them apart.
    if (!record) return std::nullopt;
    return SavedFolder{record->publication, record->date, sectionFrom(*record, folder, OutputLayout({}))};
}

std::vector<SavedEdition> editionsOf(std::vector<SavedFolder> folders,
                                     const std::function<bool(const SavedEdition&)>& editionPdfThere) {
    std::map<std::pair<std::string, std::string>, SavedEdition> editions;
    for (SavedFolder& folder : folders) {
        // Sections of several folders with the same publication and date join one edition;
        // operator[] makes it empty the first time.
        SavedEdition& edition = editions[{folder.publication, folder.date}];
        edition.publication = std::move(folder.publication);
        edition.date = std::move(folder.date);
        edition.sections.push_back(std::move(folder.section));
    }
    std::vector<SavedEdition> sorted;
    sorted.reserve(editions.size());
    for (auto& [key, edition] : editions) {
        std::sort(edition.sections.begin(), edition.sections.end(), [](const SavedSection& a, const SavedSection& b) {
            if (a.code != b.code) return sectionCodeBefore(a.code, b.code);
            // Two sections with the same code are ordered by folder path, so the order does not
            // depend on listing order.
            return a.folder < b.folder;
        });
        const bool everySectionInPdf =
            std::all_of(edition.sections.begin(), edition.sections.end(),
                        [](const SavedSection& section) { return !section.editionPdfPages.empty(); });
        // The && asks editionPdfThere only when every section names pages of the whole paper's
        // PDF.
        edition.editionPdf = everySectionInPdf && editionPdfThere(edition);
        sorted.push_back(std::move(edition));
    }
    std::sort(sorted.begin(), sorted.end(), [](const SavedEdition& a, const SavedEdition& b) {
        // Date descending, so "20261212" comes before "20261211"; equal dates by publication
        // ascending.
        return std::tie(b.date, a.publication) < std::tie(a.date, b.publication);
    });
    return sorted;
}

SavedArchive readSavedArchive(const std::filesystem::path& saveFolder) {
    SavedArchive archive;
    const OutputLayout layout(saveFolder);
    std::vector<SavedFolder> folders;
    std::error_code error;
    // Listing stops at the first error; folders read so far still make editions, and the failure
    // is set below.
    for (std::filesystem::directory_iterator entry(saveFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code typeError;
        // The directory listing already says what each entry is: no stat here.
        if (entry->symlink_status(typeError).type() != std::filesystem::file_type::directory) continue;
        std::optional<SavedFolder> folder = readSectionFolder(entry->path());
        if (!folder) {
            std::error_code missing;
            const auto recordFile = OutputLayout::recordFile(entry->path());
            // A folder with no record file is silently not ours; a record that is there but cannot
            // be read, or whose status cannot be told, is named unreadable.
            if (std::filesystem::symlink_status(recordFile, missing).type() != std::filesystem::file_type::not_found) {
                archive.unreadable.push_back(entry->path());
            }
            continue;
        }
        folders.push_back(std::move(*folder));
    }
    archive.editions = editionsOf(std::move(folders), [&](const SavedEdition& edition) {
        const auto pdf = layout.editionPdf(Edition{edition.publication, edition.date});
        // No path from the layout for this edition means no whole paper's PDF.
        return pdf && isPlainFile(*pdf);
    });
    // A save folder that is not there is an empty archive, with no failure.
    if (error && error != std::errc::no_such_file_or_directory) {
        archive.failure = namingPath(fileFailure(error.value()), saveFolder);
    }
    std::sort(archive.unreadable.begin(), archive.unreadable.end());
    return archive;
}

}  // namespace pagiro
