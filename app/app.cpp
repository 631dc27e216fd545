#include "app/app.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app/archive_days.h"
#include "app/archive_keeper.h"
#include "app/batch_queue.h"
#include "app/hand_over.h"
#include "app/listing.h"
#include "app/page_tracker.h"
#include "app/run_ledger.h"
#include "app/task_control.h"
#include "archive/archive_index.h"
#include "base/page_grid.h"
#include "base/file_system.h"
#include "batch/output_layout.h"
#include "batch/page_plan.h"
#include "outputs/output_plan.h"
#include "pages/page_assembler.h"
#include "text/child_recogniser.h"
#include "text/text_recognition.h"

namespace pagiro {
namespace {

std::unique_ptr<TextRecognition> textRecognitionFor(const AppSettings& settings) {
    return std::make_unique<TextRecognition>(settings.recogniser ? settings.recogniser()
                                                                 : std::make_unique<ChildRecogniser>());
}

RequestPolicy requestPolicyFor(const AppSettings& settings) {
    RequestPolicy policy = settings.requests;
    policy.origin = settings.site;
    return policy;
}

}  // namespace

struct App::Impl {
    Impl(Ui& view, AppSettings appSettings)
        : ui(view),
          settings(std::move(appSettings)),
          handOver(view),
          layout(settings.outputFolder),
          fetcher(requestPolicyFor(settings)),
          viewFetch(fetcher, handOver),
          control(view, handOver, layout, requestPolicyFor(settings), settings.engine, settings.progressPeriod,
                  [this](TaskId tile) { tileSettled(tile); }),
          text(settings.recogniseText && settings.assemblePages ? textRecognitionFor(settings) : nullptr),
          tracker(control.tasks(), layout, assembler, text.get(), handOver, settings.assemblePages,
                  [this](const AppEvent& event) { tell(event); },
                  [this](TaskId tile, Failure why, bool fetchAgain) {
                      control.damaged(tile, std::move(why), fetchAgain);
                  }),
          ledger(control.tasks(), outputsAsked(settings.assemblePages,
                                               settings.recogniseText && settings.assemblePages, false)),
          listing(settings.site, viewFetch, [this](const AppEvent& event) { tell(event); }),
          batches(view, settings.site, viewFetch, layout, control, tracker,
                  BatchPacing{settings.pauseBeforeBatch, settings.pauseAfterPage},
                  [this](const AppEvent& event) { tell(event); }) {}

    ~Impl() {
        // Work already handed to the view does nothing from now on; the
        // members stop the fetch, the stitching and every transfer (".tmp"
        // files stay for the next run to fill in).
        handOver.close();
    }

    void tell(const AppEvent& event) {
        ledger.note(event);
        keeper.note(event);
        ui.notify(event);
        watchSettling();
    }

    void tileSettled(TaskId tile) {
        tracker.tileSettled(tile);
        watchSettling();
    }

    // Something asked for from now on is announced once it has all settled.
    void expectSettling() {
        announce = true;
        watchSettling();
    }

    // Judged once the part that spoke has finished its step: a page that
    // settles may start its section's PDF right after telling of it.
    void watchSettling() {
        if (!announce || checkPosted) return;
        checkPosted = true;
        handOver.post([this] {
            checkPosted = false;
            if (!announce || !idle()) return;
            announce = false;
            tracker.tellEditionsNotMade();
            for (Edition& edition : std::exchange(runsUnderWay, {})) {
                const SettleCounts counts = ledger.countsOf(edition);
                tell(EditionRunEnded{edition, counts});
                if (!counts.complete() && std::find(runsIncomplete.begin(), runsIncomplete.end(), edition) ==
                                              runsIncomplete.end()) {
                    runsIncomplete.push_back(std::move(edition));
                }
            }
            tell(AllSettled{ledger.counts()});
        });
    }

    bool idle() const { return idleBesideTexts() && !tracker.busy(); }
    bool idleBesideTexts() const {
        return held.empty() && !batches.busy() && !listing.busy() && !tracker.busyBesideTexts() &&
               !control.unsettled();
    }

    Ui& ui;
    const AppSettings settings;
    HandOver handOver;
    OutputLayout layout;
    // The archive database follows what is written; its writes end before it goes.
    ArchiveKeeper keeper{ui, settings.outputFolder};
    bool announce = false;
    bool editionPdf = settings.editionPdf;
    bool recognising = settings.recogniseText && settings.assemblePages;
    // Editions whose run began since everything last settled, and those
    // whose run ended with something missing ("全部开始" takes them up again).
    std::vector<Edition> runsUnderWay;
    std::vector<Edition> runsIncomplete;

    void runUnderWay(Edition edition) {
        std::erase(runsIncomplete, edition);
        if (std::find(runsUnderWay.begin(), runsUnderWay.end(), edition) == runsUnderWay.end()) {
            runsUnderWay.push_back(std::move(edition));
        }
    }
    bool checkPosted = false;

    PageFetcher fetcher;
    PageAssembler assembler;
    ViewFetch viewFetch;
    TaskControl control;
    // Before the tracker, which hands it pages; nullptr until texts are
    // first recognised. Kept once made: pages on their way still call back.
    std::unique_ptr<TextRecognition> text;
    PageTracker tracker;
    RunLedger ledger;
    Listing listing;
    BatchQueue batches;
    // Brought back by a restart, waiting for "全部开始" as the restored tiles do.
    std::vector<Batch> held;
};

App::App(Ui& ui, AppSettings settings) : impl_(std::make_unique<Impl>(ui, std::move(settings))) {}
App::~App() = default;

const AppSettings& App::settings() const { return impl_->settings; }
const RunLedger& App::ledger() const { return impl_->ledger; }
bool App::editionPdf() const { return impl_->editionPdf; }
void App::setEditionPdf(bool on) { impl_->editionPdf = on; }
bool App::recogniseText() const { return impl_->recognising; }
void App::setRecogniseText(bool on) {
    if (!impl_->settings.assemblePages) return;
    if (on && !impl_->text) impl_->text = textRecognitionFor(impl_->settings);
    impl_->recognising = on;
    impl_->ledger.askByDefault(outputsAsked(true, on, false));
    impl_->tracker.recogniseWith(on ? impl_->text.get() : nullptr);
}
std::optional<Failure> App::lockSaveFolder() { return impl_->layout.lockSaveFolder(); }
void App::fetchList(const std::string& viewerAddress) { impl_->listing.fetch(viewerAddress); }
bool App::listing() const { return impl_->listing.busy(); }
const std::vector<Section>& App::sections() const { return impl_->listing.sections(); }

void App::downloadSection(std::size_t index) { downloadSections({index}); }

void App::downloadAllSections() {
    std::vector<std::size_t> every(sections().size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    downloadSections(every);
}

void App::downloadSections(const std::vector<std::size_t>& indexes) {
    const auto& edition = impl_->listing.edition();
    if (!edition) return;
    EditionRunBegan run{*edition, {}, false, false, {}};
    std::vector<bool> picked(sections().size(), false);
    for (const std::size_t index : indexes) {
        if (index < picked.size()) picked[index] = true;
    }
    for (std::size_t i = 0; i < picked.size(); ++i) {
        if (picked[i]) run.sections.push_back(sections()[i]);
    }
    if (run.sections.empty()) return;
    run.whole = run.sections.size() == sections().size();
    run.editionPdf = run.whole && impl_->settings.assemblePages && impl_->editionPdf;
    run.outputs = outputsAsked(impl_->settings.assemblePages, impl_->recognising, run.editionPdf);
    impl_->tell(run);
    impl_->runUnderWay(*edition);
    for (const Section& section : run.sections) impl_->batches.enqueue(Batch{*edition, section});
    if (run.editionPdf) impl_->tracker.expectEdition(*edition, run.sections);
    impl_->expectSettling();
}

bool App::queuing() const { return impl_->batches.busy(); }
TaskList& App::tasks() { return impl_->control.tasks(); }
const TaskList& App::tasks() const { return impl_->control.tasks(); }

void App::startTask(std::optional<TaskId> id) {
    if (impl_->control.start(id)) impl_->expectSettling();
}

void App::pauseTask(std::optional<TaskId> id) { impl_->control.pause(id); }
void App::deleteTask(std::optional<TaskId> id) { impl_->control.remove(id); }

void App::startAllTasks() {
    // Every failed step is tried again: tiles, page documents (their whole
    // section is asked for again, which fills in), page images and PDFs.
    const bool started = impl_->control.startAll();
    const bool rewritten = impl_->tracker.retryFailed();
    std::vector<Batch> again = std::exchange(impl_->held, {});
    for (Batch& batch : impl_->batches.takeUnfinished()) again.push_back(std::move(batch));
    for (Batch& batch : again) impl_->batches.enqueue(std::move(batch));
    if (started || rewritten || !again.empty()) {
        // The runs that ended incomplete go on, and end again.
        for (Edition& edition : std::exchange(impl_->runsIncomplete, {})) impl_->runUnderWay(std::move(edition));
        impl_->expectSettling();
    }
}

bool App::startAllActsBesideTasks() const {
    const Impl& impl = *impl_;
    return impl.tracker.anyFailed() || !impl.held.empty() || impl.batches.hasUnfinished();
}

void App::pauseAllTasks() { impl_->control.pauseAll(); }

void App::removeFinishedTasks() {
    // The tracker judges a page by its tiles' ids, and counts a tile whose
    // task is gone as missing. Once the page image is written it looks at
    // them no more; before that (the page still downloading, or waiting for
    // a failed tile to be retried) its finished tiles are what it will be
    // stitched from, so they stay.
    impl_->control.removeFinished([this](TaskId tile) { return impl_->tracker.pageImageOf(tile).has_value(); });
}

void App::activateTask(std::optional<TaskId> id) {
    if (const auto file = impl_->control.activate(id)) {
        impl_->ui.openFile(impl_->tracker.pageImageOf(*id).value_or(*file));
    }
}

void App::openTaskFolder(std::optional<TaskId> id) {
    if (const Task* task = id ? tasks().find(*id) : nullptr) impl_->ui.openFolder(task->target.parent_path());
}

std::optional<std::filesystem::path> App::pdfOrPageImage(TaskId id) const {
    const std::optional<std::filesystem::path> image = impl_->tracker.pageImageOf(id);
    if (!image) return std::nullopt;
    // The page image lies beside its page folder, in the section folder.
    const std::filesystem::path pdf = impl_->layout.sectionPdf(image->parent_path());
    std::error_code error;
    return std::filesystem::is_regular_file(pdf, error) ? pdf : *image;
}

Session App::session() const {
    Session session;
    session.saveFolder = impl_->settings.outputFolder;
    const OutputLayout& layout = impl_->layout;
    const std::string site = impl_->settings.site.text();
    for (Batch& batch : impl_->batches.pending()) session.batches.push_back(SessionBatch{site, std::move(batch)});
    for (const Batch& batch : impl_->held) session.batches.push_back(SessionBatch{site, batch});
    for (const auto& section : impl_->tracker.unfinishedSections()) {
        const EditionRecord* record = layout.recordOf(section.folder);
        if (!record) continue;
        std::vector<int> pages;
        for (const PageKey& key : section.pages) pages.push_back(key.page);
        session.sections.push_back(SessionSection{section.folder, section.name, std::move(pages),
                                                  Edition{record->publication, record->date}, record->code});
    }
    for (const auto& page : impl_->tracker.unfinishedPages()) {
        // Only what the section's record vouches for is worth taking up again.
        const EditionRecord* record = layout.recordOf(page.key.sectionFolder);
        if (!record || !record->tileAddresses.contains(page.key.page)) continue;
        SessionPage saved{page.key, page.section, {}, Edition{record->publication, record->date}, record->code,
                          record->tileAddresses.at(page.key.page)};
        // A page's tiles are row by row.
        for (std::size_t i = 0; i < page.tiles.size(); ++i) {
            const Task* task = tasks().find(page.tiles[i]);
            if (!task) continue;  // deleted
            SessionTile tile;
            tile.row = static_cast<int>(i) / tileColumns;
            tile.column = static_cast<int>(i) % tileColumns;
            tile.url = task->url;
            // A download that was under way goes on when asked to.
            tile.state = task->state == TaskState::finished || task->state == TaskState::failed ? task->state
                                                                                                 : TaskState::paused;
            tile.bytesDone = task->bytesDone;
            tile.total = task->total;
            if (task->state == TaskState::failed) tile.failure = task->failure;
            saved.tiles.push_back(std::move(tile));
        }
        session.pages.push_back(std::move(saved));
    }
    return session;
}

std::string App::workLeft() const {
    const Impl& impl = *impl_;
    const TaskList& tiles = tasks();
    std::string text;
    const auto say = [&text](std::size_t count, const std::string& words) {
        if (count == 0) return;
        text += (text.empty() ? "" : "，") + std::to_string(count) + " " + words;
    };
    say(tiles.count(TaskState::waiting) + tiles.count(TaskState::running) + tiles.count(TaskState::paused),
        "个下载任务");
    say(impl.batches.pending().size() + impl.held.size(), "个版面在排队");
    const std::string outputs = impl.tracker.workLeft().workLeftText();
    if (!outputs.empty()) text += (text.empty() ? "" : "，") + outputs;
    return text;
}

void App::takeUpUnfinished() {
    Impl& impl = *impl_;
    if (!impl.settings.assemblePages || impl.layout.lockSaveFolder()) return;
    OutputLayout& layout = impl.layout;
    OutputPlan taken;
    std::size_t editions = 0;
    // From the catalogue: at start, only the records that changed are read.
    for (const SavedEdition& saved : readCatalogue(impl.settings.outputFolder).editions) {
        const Edition edition{saved.publication, saved.date};
        // The texts as the settings ask; the whole paper's PDF when its run
        // asked for it, as far as its records show.
        bool wholePaper = false;
        std::vector<SectionAsked> sections;
        for (const SavedSection& section : saved.sections) {
            std::optional<EditionRecord> record = readEditionRecord(OutputLayout::recordFile(section.folder));
            if (!record) continue;
            wholePaper = wholePaper || !record->editionPdf.empty();
            std::vector<int> pages;
            for (const auto& [page, address] : record->tileAddresses) pages.push_back(page);
            sections.push_back(SectionAsked{section.folder, section.name, std::move(pages), std::move(record)});
        }
        const OutputSet asked = outputsAsked(true, impl.recognising, wholePaper);
        const OutputPlan plan = planEdition(layout, edition, sections, asked);
        if (!plan.workLeft()) continue;
        std::vector<Section> taking;
        bool everySection = true;
        for (const SectionAsked& asked : sections) {
            const EditionRecord& record = *asked.record;
            const bool imaged = std::all_of(asked.pages.begin(), asked.pages.end(), [&](int page) {
                return record.pageImages.contains(page);
            });
            Section section;
            section.code = record.code;
            section.name = record.name;
            bool ours = false;
            std::vector<MovedAside> moved;
            // Pages that need their tiles wait for a run that asks for them;
            // a folder moved aside, or another edition's now, is left alone.
            if (!imaged || layout.reclaimSectionFolder(edition, section, asked.folder, ours, moved) || !ours) {
                everySection = false;
                continue;
            }
            for (const MovedAside& aside : moved) impl.tell(FolderMovedAside{section.name, aside});
            std::vector<PageKey> keys;
            for (const int page : asked.pages) keys.push_back(PageKey{asked.folder, page});
            impl.tracker.expectSection(edition, section, asked.folder, keys);
            for (const PageKey& key : keys) impl.tracker.takeUpPage(key, section.name);
            impl.tracker.reviewSection(asked.folder);
            taking.push_back(std::move(section));
        }
        if (taking.empty()) continue;
        if (wholePaper && everySection) impl.tracker.expectEdition(edition, taking);
        for (const PlannedOutput& output : plan.outputs()) taken.add(output);
        ++editions;
    }
    if (editions == 0) return;
    impl.tell(UnfinishedTakenUp{editions, taken.workLeftText()});
    impl.expectSettling();
}

void App::restore(const Session& session) {
    takeUpUnfinished();
    if (session.empty()) return;
    Impl& impl = *impl_;
    const AppSettings& settings = impl.settings;
    // A session is this save folder's alone: another folder's pages are
    // neither written there nor here. One that does not name its folder (an
    // older version's) can vouch for none of its pages, only its batches.
    if (!session.saveFolder.empty() && session.saveFolder != settings.outputFolder) {
        impl.tell(SessionNotRestored{utf8FromPath(session.saveFolder), session.pages.size()});
        return;
    }
    BatchesHeld held;
    for (const SessionBatch& batch : session.batches) {
        // Its pages and tiles are addressed on the site it was asked on.
        if (batch.site != settings.site.text()) {
            ++held.otherSite;
            continue;
        }
        impl.held.push_back(batch.batch);
        ++held.held;
    }
    OutputLayout& layout = impl.layout;
    std::vector<MovedAside> moved;
    const auto tellMoved = [&](const std::string& section) {
        for (const MovedAside& aside : moved) impl.tell(FolderMovedAside{section, aside});
        moved.clear();
    };
    // Through the same road as a new batch: inside the save folder, claimed
    // through the folder's record, and still this edition's.
    const auto reclaimSection = [&](const Edition& edition, const std::string& name, const std::string& code,
                                    const std::filesystem::path& folder) {
        // An older session's page names no edition to vouch for it.
        if (edition.publication.empty() || edition.date.empty()) return false;
        Section section;
        section.name = name;
        section.code = code;
        bool ours = false;
        const bool failed = !isInside(settings.outputFolder, folder) ||
                            layout.reclaimSectionFolder(edition, section, folder, ours, moved).has_value();
        tellMoved(name);
        return !failed && ours;
    };
    std::size_t left = 0;
    std::set<PageKey> restoredPages;
    for (const SessionPage& page : session.pages) {
        bool ours = reclaimSection(page.edition, page.section, page.code, page.key.sectionFolder);
        // Every tile is the one the page's address gives on this site.
        const std::vector<TileRequest> requests = tileRequests(settings.site, page.tileAddress);
        for (const SessionTile& tile : page.tiles) {
            const std::size_t place = static_cast<std::size_t>(tile.row * tileColumns + tile.column);
            if (place >= requests.size() || requests[place].url != tile.url) ours = false;
        }
        if (ours && layout.reclaimPage(page.key, page.tileAddress, ours, moved)) ours = false;
        tellMoved(page.section);
        if (!ours) {
            ++left;
            continue;
        }
        std::vector<Task> tiles;
        for (const SessionTile& tile : page.tiles) {
            Task task;
            task.url = tile.url;
            task.target = layout.tile(page.key, tile.row, tile.column);
            task.name = OutputLayout::tileName(tile.row, tile.column);
            task.section = page.section;
            task.page = page.key.page;
            task.state = tile.state;
            task.bytesDone = tile.bytesDone;
            task.total = tile.total;
            if (tile.state == TaskState::failed) task.failure = tile.failure.value_or(Failure{Cause::network, {}});
            std::error_code error;
            if (tile.state == TaskState::finished && !std::filesystem::exists(task.target, error)) {
                // Gone since (its folder moved aside): fetched again when asked to.
                task.state = TaskState::paused;
                task.bytesDone = 0;
            }
            tiles.push_back(std::move(task));
        }
        const std::vector<TaskId> ids = impl.control.restore(std::move(tiles));
        // A tile the session does not name (deleted before) leaves its place
        // empty: the page counts it as missing.
        std::vector<TaskId> grid(tilesPerPage, TaskId{0});
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const SessionTile& tile = page.tiles[i];
            grid[static_cast<std::size_t>(tile.row * tileColumns + tile.column)] = ids[i];
        }
        impl.tracker.trackPage(page.key, page.section, std::move(grid));
        restoredPages.insert(page.key);
    }
    for (const SessionSection& section : session.sections) {
        if (!reclaimSection(section.edition, section.name, section.code, section.folder)) continue;
        std::vector<PageKey> keys;
        for (const int page : section.pages) keys.push_back(PageKey{section.folder, page});
        Section asked;
        asked.code = section.code;
        asked.name = section.name;
        impl.tracker.expectSection(section.edition, asked, section.folder, keys);
        for (const PageKey& key : keys) {
            // Neither queued nor written before the restart: counted as not
            // queued until a held batch queues it.
            if (!restoredPages.contains(key) && !impl.tracker.restoreAssembled(key, section.name)) {
                impl.tell(PageNotQueued{section.name, key, Failure{Cause::cancelled, {}}});
            }
        }
        impl.tracker.reviewSection(section.folder);
    }
    if (left > 0) impl.tell(SessionNotRestored{{}, left});
    // Last, so that the status bar ends on it.
    if (held.held + held.otherSite > 0) impl.tell(held);
}

bool App::idle() const { return impl_->idle(); }
bool App::idleBesideTexts() const { return impl_->idleBesideTexts(); }

}  // namespace pagiro
