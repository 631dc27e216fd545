#include "archive/disk_plan.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <variant>

#include "archive/saved_archive.h"
#include "base/file_system.h"
#include "base/page_grid.h"
#include "batch/output_layout.h"
#include "pages/pdf_check.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;

fs::file_type typeOf(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

bool holds(const std::vector<int>& pages, int page) { return std::find(pages.begin(), pages.end(), page) != pages.end(); }

// What the engine and the stitcher leave of a tile: "<row>-<column>.png", its
// ".tmp" and the validator beside that, and a damaged copy kept aside
// ("3-4_旧.png", "3-4_旧_2.png").
bool isTileFile(std::string_view name) {
    if (name.size() < 4 || name[0] < '0' || name[0] >= '0' + tileRows || name[1] != '-' || name[2] < '0' ||
        name[2] >= '0' + tileColumns) {
        return false;
    }
    std::string_view rest = name.substr(3);
    if (rest == ".png" || rest == ".png.tmp" || rest == ".png.tmp.validator") return true;
    constexpr std::string_view aside = "_旧";
    constexpr std::string_view png = ".png";
    if (!rest.starts_with(aside) || !rest.ends_with(png) || rest.size() < aside.size() + png.size()) return false;
    rest = rest.substr(aside.size(), rest.size() - aside.size() - png.size());
    if (rest.empty()) return true;
    return rest.size() >= 2 && rest[0] == '_' &&
           std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t filesIn(const fs::path& folder) {
    std::size_t files = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (entry->symlink_status(typeError).type() != fs::file_type::directory) ++files;
    }
    return files;
}

// Each PDF read once per plan, however many pages ask about it. A PDF is
// trusted with a page only when it shows that page's picture: a file of the
// right name and page count may hold another section's pages.
class PdfChecks {
public:
    const std::variant<std::vector<bool>, Failure>& check(const fs::path& pdf, const std::vector<fs::path>& pageImages) {
        const auto [found, added] = checked_.try_emplace(pdf, std::vector<bool>{});
        if (added) found->second = picturesInPdf(pdf, pageImages);
        return found->second;
    }

private:
    std::map<fs::path, std::variant<std::vector<bool>, Failure>> checked_;
};

// The pages of each section of an edition (as the edition lists them) whose
// pictures its PDFs on disk, vouched for by the records, show.
struct CheckedPdfs {
    std::vector<std::set<int>> section;
    std::vector<std::set<int>> edition;  // in the whole paper's PDF
    // The PDFs that show every page the records say they hold.
    std::vector<bool> sectionWhole;
    bool editionWhole = false;

    bool holdsPage(std::size_t s, int page) const { return section[s].contains(page) || edition[s].contains(page); }
};

CheckedPdfs checkPdfs(const SavedEdition& saved, const OutputLayout& layout, PdfChecks& checks, DiskPlan& plan) {
    const Edition edition{saved.publication, saved.date};
    CheckedPdfs checked;
    // The page images a PDF was written from, as the records name them, and
    // which section and page each is.
    struct Shown {
        std::vector<fs::path> images;
        std::vector<std::pair<std::size_t, int>> pages;
        void add(const OutputLayout& layout, std::size_t s, const SavedSection& section, const std::vector<int>& numbers) {
            for (const int page : numbers) {
                images.push_back(layout.pageImage(PageKey{section.folder, page}));
                pages.emplace_back(s, page);
            }
        }
    };
    // Into held, the pages the PDF shows. A page whose picture it does not
    // show, while its image is there to compare, makes it said as damaged.
    const auto verdict = [&](const fs::path& pdf, const Shown& asked, std::vector<std::set<int>>& held) {
        const auto& result = checks.check(pdf, asked.images);
        std::optional<Failure> failure;
        bool whole = true;
        if (const Failure* refused = std::get_if<Failure>(&result)) {
            failure = *refused;
        } else {
            const std::vector<bool>& shown = std::get<std::vector<bool>>(result);
            for (std::size_t i = 0; i < shown.size(); ++i) {
                whole = whole && shown[i];
                if (shown[i]) {
                    held[asked.pages[i].first].insert(asked.pages[i].second);
                } else if (!failure && typeOf(asked.images[i]) == fs::file_type::regular) {
                    failure = Failure{Cause::badContent, utf8FromPath(pdf) + ": 没有 " + utf8FromPath(asked.images[i]) +
                                                             " 的图片"};
                }
            }
        }
        if (failure) plan.kept.push_back(Kept{Kept::Why::pdfDamaged, pdf, edition, {}, failure});
        return whole && !failure;
    };
    checked.section.resize(saved.sections.size());
    checked.edition.resize(saved.sections.size());
    checked.sectionWhole.resize(saved.sections.size(), false);
    Shown wholePaper;
    for (std::size_t s = 0; s < saved.sections.size(); ++s) {
        const SavedSection& section = saved.sections[s];
        if (!section.pdfPages.empty()) {
            Shown own;
            own.add(layout, s, section, section.pdfPages);
            checked.sectionWhole[s] = verdict(layout.sectionPdf(section.folder), own, checked.section);
        }
        wholePaper.add(layout, s, section, section.editionPdfPages);
    }
    if (saved.editionPdf) checked.editionWhole = verdict(*layout.editionPdf(edition), wholePaper, checked.edition);
    return checked;
}

// The tiles of a page whose folder is there: the folder whole when it holds
// tiles alone, else each tile file in it.
void planPageTiles(const fs::path& saveFolder, const fs::path& pageFolder, const Edition& edition, int page,
                   DiskPlan& plan) {
    const fs::file_type type = typeOf(pageFolder);
    if (type == fs::file_type::not_found) return;
    if (type == fs::file_type::symlink || stillInside(saveFolder, pageFolder)) {
        plan.kept.push_back(Kept{Kept::Why::outsideSaveFolder, pageFolder, edition, {page}, {}});
        return;
    }
    if (type != fs::file_type::directory) return;
    std::vector<fs::path> tiles;
    bool others = false;
    std::error_code error;
    for (fs::directory_iterator entry(pageFolder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (entry->symlink_status(typeError).type() == fs::file_type::regular &&
            isTileFile(utf8FromPath(entry->path().filename()))) {
            tiles.push_back(entry->path());
        } else {
            others = true;  // a link, a folder or a file of someone else's: left where it is
        }
    }
    if (error) return;
    if (!others) {
        plan.removals.push_back(Removal{Removal::Kind::tiles, pageFolder, tiles.size(), edition, page});
        return;
    }
    std::sort(tiles.begin(), tiles.end());
    for (fs::path& tile : tiles) plan.removals.push_back(Removal{Removal::Kind::tiles, std::move(tile), 1, edition, page});
}

// What of a section folder its record names, once its edition is past its
// age: the record, the pages' images and texts, and their tile folders (or
// their tiles, beside someone else's files). The folder whole when that is
// all it holds; else each of them, the record last, and whatever else is
// there is kept and said.
void planSectionAway(const fs::path& saveFolder, const SavedSection& section, const Edition& edition,
                     std::vector<Removal>& removals, DiskPlan& plan) {
    const OutputLayout layout(saveFolder);
    std::set<fs::path> named;
    for (const SavedPage& page : section.pages) {
        const PageKey key{section.folder, page.page};
        named.insert(layout.pageImage(key));
        named.insert(layout.pageText(key));
    }
    std::map<fs::path, int> pageFolders;
    for (const SavedPage& page : section.pages) pageFolders.emplace(layout.pageFolder({section.folder, page.page}), page.page);
    const fs::path record = OutputLayout::recordFile(section.folder);
    std::vector<Removal> parts;
    std::vector<fs::path> strays;
    std::error_code error;
    for (fs::directory_iterator entry(section.folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path& path = entry->path();
        const fs::file_type type = typeOf(path);
        if (path == record) continue;
        if (type == fs::file_type::regular && named.contains(path)) {
            parts.push_back(Removal{Removal::Kind::sectionFile, path, 1, edition});
        } else if (const auto page = pageFolders.find(path); page != pageFolders.end() && type == fs::file_type::directory) {
            DiskPlan tiles;
            planPageTiles(saveFolder, path, edition, page->second, tiles);
            // A page folder with more than tiles in it stays, with what is not ours.
            if (tiles.removals.size() != 1 || tiles.removals[0].path != path) strays.push_back(path);
            for (Removal& removal : tiles.removals) {
                removal.kind = Removal::Kind::sectionFile;
                parts.push_back(std::move(removal));
            }
        } else {
            strays.push_back(path);
        }
    }
    if (error) strays.push_back(section.folder);
    if (strays.empty()) {
        removals.push_back(Removal{Removal::Kind::sectionFolder, section.folder, filesIn(section.folder), edition});
        return;
    }
    std::move(parts.begin(), parts.end(), std::back_inserter(removals));
    if (typeOf(record) == fs::file_type::regular) removals.push_back(Removal{Removal::Kind::sectionFile, record, 1, edition});
    std::sort(strays.begin(), strays.end());
    for (fs::path& stray : strays) plan.kept.push_back(Kept{Kept::Why::notNamed, std::move(stray), edition, {}, {}});
}

DiskPlan planFrom(const fs::path& saveFolder, SavedArchive& archive) {
    DiskPlan plan;
    plan.saveFolder = saveFolder;
    plan.failure = std::move(archive.failure);
    for (fs::path& folder : archive.unreadable) {
        plan.kept.push_back(Kept{Kept::Why::recordUnreadable, std::move(folder), {}, {}, {}});
    }
    return plan;
}

}  // namespace

std::size_t DiskPlan::files() const {
    std::size_t count = 0;
    for (const Removal& removal : removals) count += removal.files;
    return count;
}

std::optional<std::chrono::sys_days> editionDay(std::string_view date) {
    if (date.size() != 8) return std::nullopt;
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    const char* text = date.data();
    if (std::from_chars(text, text + 4, y).ptr != text + 4 || std::from_chars(text + 4, text + 6, m).ptr != text + 6 ||
        std::from_chars(text + 6, text + 8, d).ptr != text + 8) {
        return std::nullopt;
    }
    const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    if (!day.ok()) return std::nullopt;
    return std::chrono::sys_days(day);
}

std::optional<Failure> stillInside(const fs::path& saveFolder, const fs::path& path) {
    const fs::file_type type = typeOf(path);
    if (type == fs::file_type::not_found) return namingPath(fileFailure(ENOENT), path);
    const Failure outside{Cause::outsideSaveFolder, utf8FromPath(path)};
    if (type == fs::file_type::symlink) return outside;
    // Every folder on the way a real one, and the path still below the save
    // folder once every link (the save folder's own included) is resolved.
    if (auto failure = OutputLayout(saveFolder).checkWithin(path)) return failure;
    std::error_code error;
    const fs::path base = fs::weakly_canonical(saveFolder, error);
    const fs::path resolved = error ? fs::path{} : fs::weakly_canonical(path, error);
    if (error) return namingPath(fileFailure(error.value()), path);
    const fs::path relative = resolved.lexically_relative(base);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return outside;
    return std::nullopt;
}

DiskPlan planTilesAway(const fs::path& saveFolder, const Edition& edition, std::stop_token stop) {
    SavedArchive archive = readSavedArchive(saveFolder);
    DiskPlan plan = planFrom(saveFolder, archive);
    const OutputLayout layout(saveFolder);
    PdfChecks checks;
    for (const SavedEdition& saved : archive.editions) {
        if (saved.publication != edition.publication || saved.date != edition.date) continue;
        const CheckedPdfs pdfs = checkPdfs(saved, layout, checks, plan);
        for (std::size_t s = 0; s < saved.sections.size() && !stop.stop_requested(); ++s) {
            const SavedSection& section = saved.sections[s];
            std::vector<int> tilesKept;
            for (const SavedPage& page : section.pages) {
                const fs::path pageFolder = layout.pageFolder(PageKey{section.folder, page.page});
                const bool inSectionPdf = pdfs.section[s].contains(page.page);
                // The whole paper's PDF, when the records say it shows the page, must show it.
                const bool editionPdfFine =
                    !saved.editionPdf || !holds(section.editionPdfPages, page.page) || pdfs.edition[s].contains(page.page);
                if (page.image && inSectionPdf && editionPdfFine) {
                    planPageTiles(saveFolder, pageFolder, edition, page.page, plan);
                } else if (typeOf(pageFolder) != fs::file_type::not_found) {
                    tilesKept.push_back(page.page);
                }
            }
            if (!tilesKept.empty()) {
                plan.kept.push_back(Kept{Kept::Why::notInPdf, section.folder, edition, std::move(tilesKept), {}});
            }
        }
    }
    return plan;
}

DiskPlan planOldEditionsAway(const fs::path& saveFolder, std::chrono::sys_days today, int days,
                             std::stop_token stop) {
    SavedArchive archive = readSavedArchive(saveFolder);
    DiskPlan plan = planFrom(saveFolder, archive);
    const OutputLayout layout(saveFolder);
    const std::chrono::sys_days oldest = today - std::chrono::days(days);
    PdfChecks checks;
    for (const SavedEdition& saved : archive.editions) {
        if (stop.stop_requested()) break;
        const std::optional<std::chrono::sys_days> day = editionDay(saved.date);
        if (!day || *day >= oldest) continue;
        const Edition edition{saved.publication, saved.date};
        const CheckedPdfs pdfs = checkPdfs(saved, layout, checks, plan);
        bool complete = true;
        for (std::size_t s = 0; s < saved.sections.size() && complete; ++s) {
            const SavedSection& section = saved.sections[s];
            // A section that never had a page is not known to be in any PDF.
            complete = !section.pages.empty() && std::all_of(section.pages.begin(), section.pages.end(),
                                                             [&](const SavedPage& page) {
                                                                 return pdfs.holdsPage(s, page.page);
                                                             });
        }
        if (!complete) {
            plan.kept.push_back(Kept{Kept::Why::incomplete, saveFolder, edition, {}, {}});
            continue;
        }
        std::vector<Removal> removals;
        DiskPlan strays;
        for (const SavedSection& section : saved.sections) planSectionAway(saveFolder, section, edition, removals, strays);
        // The PDFs go last: should the trash refuse on the way, what stays is
        // still in a PDF. One that does not check out stays, as it was said.
        for (std::size_t s = 0; s < saved.sections.size(); ++s) {
            if (pdfs.sectionWhole[s]) {
                removals.push_back(
                    Removal{Removal::Kind::sectionPdf, layout.sectionPdf(saved.sections[s].folder), 1, edition});
            }
        }
        if (pdfs.editionWhole) removals.push_back(Removal{Removal::Kind::editionPdf, *layout.editionPdf(edition), 1, edition});
        const auto outside = std::find_if(removals.begin(), removals.end(),
                                          [&](const Removal& removal) { return stillInside(saveFolder, removal.path); });
        if (outside != removals.end()) {
            plan.kept.push_back(Kept{Kept::Why::outsideSaveFolder, outside->path, edition, {}, {}});
            continue;
        }
        std::move(removals.begin(), removals.end(), std::back_inserter(plan.removals));
        std::move(strays.kept.begin(), strays.kept.end(), std::back_inserter(plan.kept));
    }
    return plan;
}

}  // namespace pagiro
