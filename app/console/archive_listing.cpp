/*
 * Builds the --archive listing. listSavedArchive opens the save folder's database, making it when
 * missing, and reads its catalogue into a SavedArchive, telling what opening and reading mended.
 * printSavedArchive then writes one line per edition via editionLine, then one line for each
 * folder whose record cannot be read. A path that is not a directory skips the database entirely.
 */
#include "app/console/archive_listing.h"

#include <system_error>

#include "app/console/archive_search.h"
#include "app/console/exit_codes.h"
#include "archive/saved_archive.h"
#include "base/file_system.h"
#include "catalogue/shown_date.h"

namespace pagiro {
namespace {

// At most this many missing pages are named; the count says the rest.
constexpr std::size_t namedMissingPages = 12;

bool pdfHoldsEveryPage(const SavedSection& section) {
    // The PDF counts as complete only when it lists exactly the section's pages in the same order.
    // Pages 1,2,3 with pdfPages 1,3 gives false.
    if (section.pdfPages.size() != section.pages.size()) return false;
    for (std::size_t i = 0; i < section.pages.size(); ++i) {
        if (section.pdfPages[i] != section.pages[i].page) return false;
    }
    return true;
}

// "2026-12-12 tsn 6 版 40 页 缺 1 页（要闻 3），缺版面 PDF（国际），文字 38 页，整期 PDF"
std::string editionLine(const SavedEdition& edition) {
    std::string missing;
    std::size_t missingCount = 0;
    std::size_t named = 0;
    std::size_t texts = 0;
    std::string missingPdfs;
    for (const SavedSection& section : edition.sections) {
        std::string pages;
        for (const SavedPage& page : section.pages) {
            // Text is counted for every page, including pages whose image is missing.
            texts += page.text ? 1 : 0;
            if (page.image) continue;
            ++missingCount;
            // named keeps rising past the limit across all sections, so it ends equal to
            // missingCount. With 15 pages missing, 12 are named and " 等" is added because 15 > 12.
            if (named++ >= namedMissingPages) continue;
            pages += (pages.empty() ? "" : "、") + std::to_string(page.page);
        }
        // Each section with missing pages contributes its name followed by its page numbers, and
        // sections are separated by full-width commas.
        if (!pages.empty()) missing += (missing.empty() ? "" : "，") + section.name + " " + pages;
        if (!pdfHoldsEveryPage(section)) missingPdfs += (missingPdfs.empty() ? "" : "、") + section.name;
    }
    std::string line = shownDate(edition.date) + " " + edition.publication + " " + std::to_string(edition.sections.size()) +
                       " 版 " + std::to_string(edition.pageCount()) + " 页";
    if (missingCount == 0) {
        line += " 齐全";
    } else {
        line += " 缺 " + std::to_string(missingCount) + " 页（" + missing + (named > namedMissingPages ? " 等" : "") +
                "）";
    }
    if (!missingPdfs.empty()) line += "，缺版面 PDF（" + missingPdfs + "）";
    if (texts > 0) line += "，文字 " + std::to_string(texts) + " 页";
    if (edition.editionPdf) line += "，整期 PDF";
    return line;
}

void printSavedArchive(const SavedArchive& archive, std::ostream& out) {
    for (const SavedEdition& edition : archive.editions) out << editionLine(edition) << '\n';
    for (const std::filesystem::path& folder : archive.unreadable) {
        out << "无法读取记录，未计入：" << utf8FromPath(folder.filename()) << '\n';
    }
    out << std::flush;
}

}  // namespace

int listSavedArchive(const std::filesystem::path& saveFolder, std::ostream& out, std::ostream& err) {
    SavedArchive archive;
    std::error_code error;
    // A save folder that is not there holds nothing, and gets no database.
    if (std::filesystem::is_directory(saveFolder, error)) {
        const std::unique_ptr<ArchiveIndex> index = openArchiveIndex(saveFolder, ArchiveIndex::Make::whenMissing, err);
        if (!index) return exit_code::saveFolder;
        // The catalogue read gets its own IndexOpening, so what it mends is told apart from what
        // opening told.
        IndexOpening mended;
        const std::optional<Failure> failed = index->catalogue(archive, mended);
        tellOpening(mended, saveFolder, err);
        if (failed) {
            err << "pagiro-get: 无法读取目录（" << describe(*failed) << "）" << std::endl;
            return exit_code::saveFolder;
        }
    }
    // A SavedArchive can hold a failure of its own even when catalogue returned none.
    if (archive.failure) {
        err << "pagiro-get: 无法读取保存位置（" << describe(*archive.failure) << "）" << std::endl;
        return exit_code::saveFolder;
    }
    // An empty archive is not an error: it exits complete and says where it looked.
    if (archive.editions.empty() && archive.unreadable.empty()) {
        out << "保存位置里没有已保存的报纸：" << utf8FromPath(saveFolder) << std::endl;
        return exit_code::complete;
    }
    printSavedArchive(archive, out);
    return exit_code::complete;
}

}  // namespace pagiro
