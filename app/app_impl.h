#pragma once
// The inside of App, shared by the files that each handle one concern:
// listing (app/listing.cpp), batches (app/batch_runner.cpp), engine events,
// progress and completion (app/task_events.cpp), the task commands
// (app/task_commands.cpp) and pages (app/page_tracker.cpp).

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "batch/page_plan.h"
#include "batch/section_folders.h"
#include "pages/page_assembler.h"

namespace pagiro {

// One "批量下载此页": the section and edition as they were when asked for.
struct Batch {
    Edition edition;
    Section section;
};

// The tiles of one page and what became of them.
struct PageWork {
    std::string sectionName;
    std::filesystem::path sectionFolder;
    int page = 0;
    std::vector<TaskId> tiles;   // row by row
    bool assembling = false;
    bool assembled = false;
};

// "<section folder>/<page>": names a page across batches and runs.
std::string pageKey(const std::filesystem::path& sectionFolder, int page);

// The pages a section was asked for, to write its PDF once all are assembled.
struct SectionWork {
    std::string name;
    std::vector<std::string> pageKeys;  // in page order
    bool pdfStarted = false;
};

struct App::Impl final : EngineListener {
    Impl(Ui& ui, AppSettings settings);
    ~Impl();

    // From any thread: runs work on the view's thread, unless App is gone.
    void post(std::function<void()> work);
    // Fetches url on the fetcher's thread and hands the result to handle on
    // the view's.
    void fetchForView(std::string url, std::function<void(FetchResult)> handle);
    // Tasks still waiting, running or paused: what the announcement waits for.
    bool anyUnsettled() const;

    // listing.cpp
    void fetchList(const std::string& address);
    void onViewerPage(FetchResult result);
    void onSectionScript(FetchResult result);
    void blink(int remaining);
    void endListing();

    // batch_runner.cpp
    void enqueueBatch(Batch batch);
    void startNextBatch();
    void beginBatch();
    void requestPage();
    void onPageDocument(int page, FetchResult result);
    void queueTiles(int page, const std::string& tilePrefix);
    void afterPage();
    void endBatch();

    // task_events.cpp
    void onEngineEvent(const EngineEvent& event) override;
    void handleEngineEvent(const EngineEvent& event);
    void progressTick();
    void setProgressTimer(bool running, bool restart);
    void startCompletionWatch();
    void completionTick();
    void startDownload(TaskId id);

    // page_tracker.cpp
    void trackPage(const std::string& key, PageWork work);
    void tileSettled(const Task& task);
    void checkPage(const std::string& key);
    void reportPage(const PageWork& work, std::size_t failedTiles, std::filesystem::path image, std::string problem);
    void checkSection(const std::filesystem::path& sectionFolder);
    void pageAssembled(const std::string& key, std::optional<Failure> failure);
    void sectionPdfWritten(const std::string& section, const std::filesystem::path& pdf,
                           std::optional<Failure> failure);
    std::optional<std::filesystem::path> pageImageOf(const Task& task) const;

    Ui& ui;
    const AppSettings settings;
    // Posted work holds a weak reference: once App is gone it does nothing.
    // The fetcher's, the assembler's and the engine's threads copy `alive`,
    // which never changes, while the view's thread drops `self`.
    std::shared_ptr<Impl*> self;
    const std::weak_ptr<Impl*> alive;

    TaskList tasks;
    std::vector<Section> sections;
    std::optional<Edition> edition;
    SectionFolders folders;

    bool listing = false;
    std::unique_ptr<Timer> blinkTimer;

    std::deque<Batch> waitingBatches;
    std::optional<Batch> batch;
    std::optional<PageRange> batchPages;
    std::optional<std::filesystem::path> batchFolder;
    int nextPage = 0;
    std::size_t batchQueued = 0;  // tiles this batch asked for, new or already in the list
    std::unique_ptr<Timer> batchTimer;

    std::unique_ptr<Timer> progressTimer;
    std::unique_ptr<Timer> completionTimer;

    std::size_t assemblyJobs = 0;                    // pages and PDFs being written
    std::map<std::string, PageWork> pages;          // by "<section folder>/<page>"
    std::map<std::string, SectionWork> sectionWork;  // by section folder

    // Last: stopped first, so nothing they report reaches a half-destroyed App.
    PageFetcher fetcher;
    PageAssembler assembler;
    DownloadEngine engine;
};

}  // namespace pagiro
