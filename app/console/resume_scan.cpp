/*
 * Counts what an earlier run left in the save folder for the asked sections, without writing
 * anything. For each section it finds the folder and reads its edition record and page range. A
 * section counts only when its record holds this edition and section, and then only for pages
 * whose tile address the record knows. Each cell of the tile grid counts as a file when the tile
 * is there, or as a partial tile with its byte size when a ".tmp" and its validator both are. Page
 * images and PDFs count only when the record names them. The edition PDF also needs every section
 * to qualify and to name it.
 */
#include "app/console/resume_scan.h"

#include <optional>
#include <string>
#include <system_error>

#include "base/page_grid.h"
#include "batch/edition_record.h"
#include "batch/output_layout.h"
#include "batch/page_plan.h"

namespace pagiro {
namespace {

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a symlink never counts. Any error yields a type
    // other than regular, which gives false.
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

}  // namespace

FoundOnDisk scanSaveFolder(const std::filesystem::path& saveFolder, const Edition& edition,
                           const std::vector<Section>& sections, bool editionPdf) {
    FoundOnDisk found;
    // The whole paper's PDF counts when every section's record names its pages in it.
    bool wholePaper = editionPdf && !sections.empty();
    // Paths only: the layout's lock is never taken here.
    const OutputLayout layout(saveFolder);
    SectionFolders folders(saveFolder);
    for (const Section& section : sections) {
        const std::optional<std::filesystem::path> folder = folders.folderFor(section);
        const std::optional<PageRange> range = pageRange(section);
        const std::optional<EditionRecord> record =
            folder ? readEditionRecord(OutputLayout::recordFile(*folder)) : std::nullopt;
        // A section lacking a folder, a readable record, a page range or a matching record is
        // skipped. Skipping it also rules out the whole paper's PDF.
        if (!record || !range || !record->holds(edition, section)) {
            wholePaper = false;
            continue;
        }
        wholePaper = wholePaper && !record->editionPdf.empty();
        for (int page = range->first; page <= range->last; ++page) {
            // Each known page has tileRows × tileColumns tiles, all checked.
            if (!record->tileAddresses.contains(page)) continue;
            const PageKey key{*folder, page};
            for (int row = 0; row < tileRows; ++row) {
                for (int column = 0; column < tileColumns; ++column) {
                    const std::filesystem::path tile = layout.tile(key, row, column);
                    const std::filesystem::path tmp = OutputLayout::tmpBeside(tile);
                    std::error_code error;
                    // A finished tile wins: a ".tmp" beside it is then not counted as partial.
                    if (isFile(tile)) {
                        ++found.files;
                    } else if (isFile(tmp) && isFile(OutputLayout::validatorBeside(tmp))) {
                        const std::uintmax_t bytes = std::filesystem::file_size(tmp, error);
                        // If the size cannot be read, the tile is left out of the partial ones.
                        if (!error) found.partialTiles.emplace(tile, static_cast<std::int64_t>(bytes));
                    }
                }
            }
            if (record->pageImages.contains(page) && isFile(layout.pageImage(key))) ++found.files;
        }
        if (!record->sectionPdf.empty() && isFile(layout.sectionPdf(*folder))) ++found.files;
    }
    const std::optional<std::filesystem::path> pdf = layout.editionPdf(edition);
    // With no path for this edition's PDF, nothing is counted for it.
    if (wholePaper && pdf && isFile(*pdf)) ++found.files;
    return found;
}

}  // namespace pagiro
