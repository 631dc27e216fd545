// "批量下载此页": one batch at a time, paced by timers; a batch asked for while
// another runs waits in line behind it, with the section and edition it was
// asked for.

#include <system_error>

#include "app/app_impl.h"
#include "app/messages.h"
#include "base/file_system.h"

namespace pagiro {

void App::Impl::enqueueBatch(Batch next) {
    waitingBatches.push_back(std::move(next));
    if (!batch) startNextBatch();
}

void App::Impl::startNextBatch() {
    if (waitingBatches.empty()) return;
    batch = std::move(waitingBatches.front());
    waitingBatches.pop_front();
    batchQueued = 0;
    // The list's blink is over once a batch speaks.
    blinkTimer.reset();
    ui.showDownloads();
    ui.setStatusText(message::readingTasks);
    batchTimer = ui.startTimer(settings.pauseBeforeBatch, false, [this] { beginBatch(); });
}

void App::Impl::beginBatch() {
    batchPages = pageRange(batch->section);
    batchFolder = batchPages ? folders.folderFor(batch->section) : std::nullopt;
    if (!batchPages || !batchFolder) {
        ui.setStatusText(message::withCause(message::noDownloadInfo,
                                            Failure{Cause::badContent, batch->section.start + "-" + batch->section.end}));
        batch.reset();
        startNextBatch();
        return;
    }
    SectionWork& work = sectionWork[utf8FromPath(*batchFolder)];
    work.name = batch->section.name;
    work.pageKeys.clear();
    work.pdfStarted = false;
    for (int page = batchPages->first; page <= batchPages->last; ++page) {
        work.pageKeys.push_back(pageKey(*batchFolder, page));
    }
    startCompletionWatch();
    nextPage = batchPages->first;
    requestPage();
}

void App::Impl::requestPage() {
    if (nextPage > batchPages->last) {
        endBatch();
        return;
    }
    ui.setStatusText(message::addingTasks);
    const int page = nextPage;
    fetchForView(pageAddress(settings.site, batch->edition, batch->section, page),
                 [this, page](FetchResult result) { onPageDocument(page, std::move(result)); });
}

void App::Impl::onPageDocument(int page, FetchResult result) {
    const std::optional<std::string> prefix =
        result.failure ? std::nullopt : parseTilePrefix(result.text);
    if (prefix) {
        queueTiles(page, *prefix);
    } else {
        ui.setStatusText(message::withCause(
            message::noDownloadInfo, result.failure.value_or(Failure{Cause::badContent, "nextPagePreloadImageURL"})));
    }
    ++nextPage;
    batchTimer = ui.startTimer(settings.pauseAfterPage, false, [this] { requestPage(); });
}

void App::Impl::queueTiles(int page, const std::string& tilePrefix) {
    const std::filesystem::path folder = folders.pageFolder(*batchFolder, page);
    const std::optional<Failure> folderFailure = makeFolders(folder);
    const std::string key = pageKey(*batchFolder, page);

    PageWork work;
    work.sectionName = batch->section.name;
    work.sectionFolder = *batchFolder;
    work.page = page;

    // A tile whose file already has a task keeps that one: one owner per file.
    std::vector<Task> fresh;
    std::vector<std::size_t> freshSlots;
    std::vector<TaskId> retry;
    for (const TileRequest& tile : tileRequests(settings.site, tilePrefix)) {
        const std::filesystem::path target = folder / tile.fileName;
        if (const Task* existing = tasks.findByTarget(target)) {
            work.tiles.push_back(existing->id);
            // Asking again fills in: a failed tile, or a finished one whose
            // file has gone from the disk since, is fetched again.
            std::error_code error;
            const bool gone = existing->state == TaskState::finished && !std::filesystem::exists(target, error);
            if (existing->state == TaskState::failed || gone) retry.push_back(existing->id);
            continue;
        }
        Task task;
        task.url = tile.url;
        task.target = target;
        task.name = tile.fileName;
        task.group = key;
        std::error_code error;
        if (folderFailure) {
            task.state = TaskState::failed;
            task.failure = folderFailure;
        } else if (const auto size = std::filesystem::file_size(target, error); !error) {
            // Asking again fills in: a tile already on disk is not fetched again.
            task.state = TaskState::finished;
            task.bytesDone = task.total = static_cast<std::int64_t>(size);
        }
        freshSlots.push_back(work.tiles.size());
        work.tiles.emplace_back();
        fresh.push_back(std::move(task));
    }
    const std::vector<TaskId> ids = tasks.add(std::move(fresh));
    for (std::size_t i = 0; i < ids.size(); ++i) work.tiles[freshSlots[i]] = ids[i];

    batchQueued += work.tiles.size();
    for (const TaskId id : ids) {
        if (tasks.find(id)->state == TaskState::waiting) startDownload(id);
    }
    for (const TaskId id : retry) startDownload(id);
    // Last: the page is judged with its tiles already on their way.
    trackPage(key, std::move(work));
}

void App::Impl::endBatch() {
    ui.setStatusText(batchQueued > 0 ? message::batchDone : message::nothingQueued);
    // Nothing new to watch: the completion announcement would hide that the
    // batch queued nothing.
    if (batchQueued == 0 && !anyUnsettled() && waitingBatches.empty()) completionTimer.reset();
    batch.reset();
    batchTimer.reset();
    startNextBatch();
}

}  // namespace pagiro
