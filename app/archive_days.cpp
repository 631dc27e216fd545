/*
 * Turns the saved archive into what the "归档" page shows. Each saved edition's records become an
 * output plan that says whether its day is whole, and the days from the first edition to today
 * with no edition are filled in as missing. A day's editions become list lines, and a search hit
 * is placed on a page of a section PDF or on a page image. Paths are built through an OutputLayout
 * of the save folder, and the status texts sum up a read or a search.
 */
#include "app/archive_days.h"

#include <algorithm>
#include <chrono>

#include "archive/archive_index.h"
#include "archive/disk_plan.h"
#include "base/file_system.h"
#include "batch/output_layout.h"
#include "catalogue/shown_date.h"

namespace pagiro {

namespace {

namespace chr = std::chrono;

// Formats a day as an archive date key of eight zero-padded digits, for example 2026-12-05 gives
// "20261205", the form markDays uses for its keys.
std::string dateOf(chr::sys_days day) {
    const chr::year_month_day ymd(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

// What the section's record vouches for, as the saved archive read it (each
// output checked on disk already). Whether its PDF carries its texts is not
// kept there: taken as laid.
EditionRecord recordOfSaved(const SavedEdition& edition, const SavedSection& section) {
    EditionRecord record;
    record.publication = edition.publication;
    record.date = edition.date;
    record.code = section.code;
    record.name = section.name;
    // Every page the section names gets a tile address. Only pages with an image count as images,
    // and only those with both an image and a text count as texts.
    for (const SavedPage& page : section.pages) {
        record.tileAddresses[page.page] = page.code;
        if (page.image) record.pageImages.insert(page.page);
        if (page.image && page.text) record.texts.insert(page.page);
    }
    // Both PDFs are taken to carry exactly the page texts. The whole paper's PDF counts only when
    // the edition says one was made.
    record.sectionPdf = section.pdfPages;
    record.sectionPdfTexts = record.texts;
    if (edition.editionPdf) record.editionPdf = section.editionPdfPages;
    record.editionPdfTexts = record.texts;
    return record;
}

}  // namespace

OutputPlan planOfSaved(const SavedEdition& edition, OutputSet asked,
                       const std::map<std::string, std::vector<int>>& pages) {
    std::vector<SectionAsked> sections;
    for (const SavedSection& section : edition.sections) {
        // With a filter, sections it does not name are left out: {"A01": {1, 2}} plans only pages
        // 1 and 2 of A01, even if its record names page 3 too.
        if (!pages.empty() && !pages.contains(section.code)) continue;
        SectionAsked entry{section.folder, section.name, {}, recordOfSaved(edition, section)};
        if (const auto wanted = pages.find(section.code); wanted != pages.end()) {
            entry.pages = wanted->second;
        } else {
            for (const SavedPage& page : section.pages) entry.pages.push_back(page.page);
        }
        // What the run made counts as asked: a day read with texts is not
        // complete without all of them.
        for (const SavedPage& page : section.pages) {
            if (page.text) asked.add(OutputKind::pageText);
        }
        if (!section.editionPdfPages.empty()) asked.add(OutputKind::editionPdf);
        sections.push_back(std::move(entry));
    }
    if (edition.editionPdf) asked.add(OutputKind::editionPdf);
    // The saved archive has looked at the disk already.
    return planEdition(OutputLayout({}), Edition{edition.publication, edition.date}, sections, asked, {},
                       [](const std::filesystem::path&) { return true; });
}

std::map<std::string, DayMark> markDays(const SavedArchive& archive, std::string_view today, OutputSet asked) {
    std::map<std::string, DayMark> marks;
    for (const SavedEdition& edition : archive.editions) {
        // Dates that are not calendar days are passed over, so every key below parses back to a
        // day.
        if (!editionDay(edition.date)) continue;
        const DayMark mark = planOfSaved(edition, asked).complete() ? DayMark::complete : DayMark::partial;
        // Two papers of one day: the day is whole only when both are.
        const auto [at, added] = marks.emplace(edition.date, mark);
        // emplace keeps the first mark. A later partial edition of the same day lowers a complete
        // one, and a complete one never lifts a partial.
        if (!added && mark == DayMark::partial) at->second = DayMark::partial;
    }
    if (marks.empty()) return marks;
    const chr::sys_days first = *editionDay(marks.begin()->first);
    chr::sys_days last = *editionDay(marks.rbegin()->first);
    if (const auto now = editionDay(today); now && *now > last) last = *now;
    // Keys are fixed-width YYYYMMDD strings, so the first and last keys are the earliest and
    // latest days, and emplace leaves days that have editions untouched. For example, complete
    // 20261210, partial 20261212 and today 20261213 give 10 complete, 11 missing, 12 partial and
    // 13 missing.
    for (chr::sys_days day = first; day <= last; day += chr::days(1)) marks.emplace(dateOf(day), DayMark::missing);
    return marks;
}

std::vector<DayEntry> entriesOfDay(const SavedArchive& archive, std::string_view date,
                                   const std::filesystem::path& saveFolder) {
    const OutputLayout layout(saveFolder);
    std::vector<DayEntry> entries;
    for (const SavedEdition& edition : archive.editions) {
        if (edition.date != date) continue;
        const std::string paper = edition.publication + " " + shownDate(edition.date);
        if (edition.editionPdf) {
            entries.push_back({DayEntry::Kind::editionPdf, 0, paper + " 整期 PDF",
                               layout.editionPdf(Edition{edition.publication, edition.date})});
        }
        for (const SavedSection& section : edition.sections) {
            // The section's own line opens the section's PDF. It has no file when no page went
            // into that PDF.
            entries.push_back({DayEntry::Kind::sectionPdf, 0, section.code + " " + section.name,
                               section.pdfPages.empty() ? std::nullopt
                                                        : std::optional(layout.sectionPdf(section.folder))});
            for (const SavedPage& page : section.pages) {
                // A page without an image gets a "（缺）" line with nothing to open. A page with an
                // image is marked when it has no text.
                if (page.image) {
                    entries.push_back({DayEntry::Kind::page, 1, page.code + (page.text ? "" : "（无文字）"),
                                       pageImageOf(section, page)});
                } else {
                    entries.push_back({DayEntry::Kind::missingPage, 1, page.code + "（缺）", std::nullopt});
                }
            }
        }
    }
    return entries;
}

std::optional<HitPlace> placeOfHit(const SavedArchive& archive, const ArchivePage& hit,
                                   const std::filesystem::path& saveFolder) {
    const OutputLayout layout(saveFolder);
    for (const SavedEdition& edition : archive.editions) {
        if (edition.publication != hit.publication || edition.date != hit.date) continue;
        for (const SavedSection& section : edition.sections) {
            if (section.code != hit.sectionCode) continue;
            // The hit's position in the PDF's page list is its 0-based PDF page: pages {1, 2, 4}
            // with hit page 4 give PDF page 2.
            const auto at = std::find(section.pdfPages.begin(), section.pdfPages.end(), hit.page);
            if (at != section.pdfPages.end()) {
                return HitPlace{layout.sectionPdf(section.folder), static_cast<int>(at - section.pdfPages.begin())};
            }
        }
    }
    // When no section PDF holds the page, the hit's image path is used, relative to the save
    // folder; a hit with no path has no place.
    if (hit.imagePath.empty()) return std::nullopt;
    return HitPlace{saveFolder / pathFromUtf8(hit.imagePath), std::nullopt};
}

}  // namespace pagiro

namespace pagiro {

std::string archiveStatus(const SavedArchive& archive) {
    // A save folder that could not be read gives only the reason. Otherwise the edition count
    // follows, then the names of the folders whose records were left out, joined by "、".
    if (archive.failure) return "无法读取保存位置：" + describe(*archive.failure);
    std::string status = "共 " + std::to_string(archive.editions.size()) + " 期";
    if (!archive.unreadable.empty()) {
        status += "；无法读取记录，未计入：";
        for (std::size_t i = 0; i < archive.unreadable.size(); ++i) {
            if (i > 0) status += "、";
            status += utf8FromPath(archive.unreadable[i].filename());
        }
    }
    return status;
}

std::string searchStatus(const std::optional<Failure>& failure, const IndexOpening& opening, std::size_t hits,
                         bool more) {
    // more picks "已列出最新的 N 页" over "找到 N 页".
    std::string status = failure ? "无法搜索：" + describe(*failure)
                                 : (more ? "已列出最新的 " : "找到 ") + std::to_string(hits) + " 页";
    // The note about a damaged index needs both a rebuild and a file set aside. Of the skipped
    // text files, only the first one's name and reason are shown.
    if (opening.rebuilt && opening.setAside) {
        status += "；索引已损坏（" + opening.why + "），已移到 " + utf8FromPath(opening.setAside->filename()) + " 并重建";
    }
    if (!opening.skipped.empty()) {
        status += "；" + std::to_string(opening.skipped.size()) + " 个文字文件无法读取（" +
                  utf8FromPath(opening.skipped.front().file.filename()) + "：" + opening.skipped.front().why + "）";
    }
    return status;
}

}  // namespace pagiro
