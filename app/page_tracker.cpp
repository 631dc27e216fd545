// Pages rather than loose tiles: once every tile of a page has finished, the
// page is stitched into one image beside its folder; once every page a section
// was asked for is stitched, the section becomes one PDF. The stitching runs
// on the assembler's thread. A page with a failed or deleted tile is not
// stitched, and the user is told which page it is.

#include <system_error>

#include "app/app_impl.h"
#include "base/file_system.h"
#include "batch/page_plan.h"

namespace pagiro {
namespace {

bool isThere(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::filesystem::path pageImagePath(const PageWork& work) {
    return work.sectionFolder / (std::to_string(work.page) + ".png");
}

std::filesystem::path sectionPdfPath(const std::filesystem::path& sectionFolder) {
    std::filesystem::path pdf = sectionFolder;
    pdf += ".pdf";
    return pdf;
}

}  // namespace

std::string pageKey(const std::filesystem::path& sectionFolder, int page) {
    return utf8FromPath(sectionFolder) + "/" + std::to_string(page);
}

void App::Impl::trackPage(const std::string& key, PageWork work) {
    auto [entry, added] = pages.try_emplace(key, std::move(work));
    if (!added) {
        PageWork& known = entry->second;
        known.tiles = std::move(work.tiles);
        // An image removed since is made again.
        if (known.assembled && !isThere(pageImagePath(known))) known.assembled = false;
    }
    checkPage(key);
}

void App::Impl::tileSettled(const Task& task) {
    if (!task.group.empty()) checkPage(task.group);
}

void App::Impl::checkPage(const std::string& key) {
    const auto found = pages.find(key);
    if (found == pages.end()) return;
    PageWork& work = found->second;
    if (work.assembling || work.assembled) return;

    std::size_t failed = 0;
    std::size_t missing = 0;
    TileGrid grid{tileRows, tileColumns, {}};
    for (const TaskId id : work.tiles) {
        const Task* tile = tasks.find(id);
        if (!tile) {
            ++missing;
            continue;
        }
        if (tile->state == TaskState::failed) {
            ++failed;
        } else if (tile->state != TaskState::finished) {
            return;  // not settled yet
        }
        grid.tiles.push_back(tile->target);
    }
    if (failed > 0 || missing > 0 || work.tiles.size() != static_cast<std::size_t>(tileRows * tileColumns)) {
        reportPage(work, failed + missing, {},
                   std::to_string(failed + missing) + " 个文件下载失败");
        return;
    }
    const std::filesystem::path image = pageImagePath(work);
    if (isThere(image) || !settings.assemblePages) {
        work.assembled = isThere(image);
        reportPage(work, 0, work.assembled ? image : std::filesystem::path{}, {});
        if (work.assembled) checkSection(work.sectionFolder);
        return;
    }
    work.assembling = true;
    ++assemblyJobs;
    assembler.assemble(std::move(grid), image, [this, key](std::optional<Failure> failure) {
        post([this, key, failure = std::move(failure)] { pageAssembled(key, failure); });
    });
}

void App::Impl::pageAssembled(const std::string& key, std::optional<Failure> failure) {
    PageWork& work = pages.at(key);
    work.assembling = false;
    --assemblyJobs;
    if (failure) {
        reportPage(work, 0, {}, "无法拼接：" + describe(*failure));
        return;
    }
    work.assembled = true;
    reportPage(work, 0, pageImagePath(work), {});
    checkSection(work.sectionFolder);
}

void App::Impl::reportPage(const PageWork& work, std::size_t failedTiles, std::filesystem::path image,
                           std::string problem) {
    if (!problem.empty()) {
        ui.setStatusText("页面不完整：" + work.sectionName + " 第 " + std::to_string(work.page) + " 页（" +
                         problem + "）");
    }
    ui.pageSettled(PageReport{work.sectionName, work.page, work.tiles.size(), failedTiles, std::move(image),
                              std::move(problem)});
}

void App::Impl::checkSection(const std::filesystem::path& sectionFolder) {
    const auto found = sectionWork.find(utf8FromPath(sectionFolder));
    if (found == sectionWork.end() || found->second.pdfStarted) return;
    SectionWork& work = found->second;
    std::vector<std::filesystem::path> images;
    for (const std::string& key : work.pageKeys) {
        const auto page = pages.find(key);
        if (page == pages.end() || !page->second.assembled) return;
        // An image removed since is made again before the PDF is.
        if (!isThere(pageImagePath(page->second))) {
            page->second.assembled = false;
            return;
        }
        images.push_back(pageImagePath(page->second));
    }
    work.pdfStarted = true;
    const std::filesystem::path pdf = sectionPdfPath(sectionFolder);
    if (isThere(pdf)) {
        ui.sectionSaved(work.name, pdf);
        return;
    }
    ++assemblyJobs;
    assembler.writeSectionPdf(std::move(images), pdf, [this, name = work.name, pdf](std::optional<Failure> failure) {
        post([this, name, pdf, failure = std::move(failure)] { sectionPdfWritten(name, pdf, failure); });
    });
}

void App::Impl::sectionPdfWritten(const std::string& section, const std::filesystem::path& pdf,
                                  std::optional<Failure> failure) {
    --assemblyJobs;
    if (failure) {
        ui.setStatusText("无法生成 " + section + ".pdf：" + describe(*failure));
        return;
    }
    ui.sectionSaved(section, pdf);
}

std::optional<std::filesystem::path> App::Impl::pageImageOf(const Task& task) const {
    const auto found = pages.find(task.group);
    if (found == pages.end() || !found->second.assembled) return std::nullopt;
    return pageImagePath(found->second);
}

}  // namespace pagiro
