#pragma once
// The program: the edition, its sections, the tasks, and the handlers of what
// the user asks for, wired to a Ui. It lives on the view's thread; network
// waits happen on the fetcher's and the engine's threads, and every result
// comes back through Ui::post. Nothing here sleeps.
//
// It is made of parts that each own their state: the listing, the batch
// queue, the page tracker and task control. App composes them, tells the view
// what happened, and decides when everything asked for has settled.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_ledger.h"
#include "app/session.h"
#include "app/ui.h"
#include "catalogue/section.h"
#include "downloads/engine/download_engine.h"
#include "downloads/task_list.h"
#include "text/recogniser.h"
#include "web/origin.h"
#include "web/page_fetcher.h"

namespace pagiro {

struct AppSettings {
    Origin site;
    std::filesystem::path outputFolder;  // the save folder: section folders go directly below it
    RequestPolicy requests;              // for pages and tiles alike; its origin is set to site
    EngineOptions engine;
    // The pacing of a batch: before the selection is read, and after each page.
    std::chrono::milliseconds pauseBeforeBatch{2000};
    std::chrono::milliseconds pauseAfterPage{1000};
    std::chrono::milliseconds progressPeriod{1000};
    bool assemblePages = true;           // page images and section PDFs
    bool editionPdf = true;              // the whole paper's PDF, when a whole edition is asked for
    // Each page image's text recognised, written beside it and laid over its
    // page in the PDFs (written again with it). Made by recogniser, or by the
    // recognising program beside this one when it is empty.
    bool recogniseText = false;
    std::function<std::unique_ptr<Recogniser>()> recogniser;
};

class App {
public:
    App(Ui& ui, AppSettings settings);
    // Stops listing, queuing and every transfer at once; ".tmp" files stay.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const AppSettings& settings() const;

    // Takes the save folder for this program alone, making it when missing:
    // fileBusy while another program uses it, the disk's refusal when it
    // cannot be written to. A batch takes it at the latest when it begins.
    std::optional<Failure> lockSaveFolder();

    // "获取列表": the viewer address must be on the site. Ignored while a
    // listing runs.
    void fetchList(const std::string& viewerAddress);
    bool listing() const;
    const std::vector<Section>& sections() const;

    // One run of the listed edition: a batch for each section picked, in the
    // edition's order, each waiting behind the one before and keeping the
    // edition it was asked for. A run of every section is a whole edition,
    // and makes the whole paper's PDF when the settings ask for it. Ends with
    // EditionRunEnded once everything asked has settled.
    void downloadSections(const std::vector<std::size_t>& indexes);
    // "批量下载此页" for sections()[index]: a run of one section.
    void downloadSection(std::size_t index);
    // "批量下载全部版面": every section, in order.
    void downloadAllSections();
    // What was asked for and what became of it.
    const RunLedger& ledger() const;
    // Whether the next whole edition asked for makes the whole paper's PDF
    // (settings().editionPdf at first).
    bool editionPdf() const;
    void setEditionPdf(bool on);
    // Whether page images' texts are recognised from now on
    // (settings().recogniseText at first).
    bool recogniseText() const;
    void setRecogniseText(bool on);
    // Whether a batch is queuing or waiting.
    bool queuing() const;

    TaskList& tasks();
    const TaskList& tasks() const;

    // The task menu; nothing selected is a no-op (besides the progress timer
    // steps the commands keep).
    void startTask(std::optional<TaskId> id);
    void pauseTask(std::optional<TaskId> id);
    void deleteTask(std::optional<TaskId> id);
    void startAllTasks();
    // Whether "全部开始" has anything to do besides the tasks in the list: a
    // step of a page or a PDF that failed, a batch held or left unfinished.
    bool startAllActsBesideTasks() const;
    void pauseAllTasks();
    // "删除已完成": takes the finished tiles of every page that has its image
    // out of the list; the files stay.
    void removeFinishedTasks();
    // Double-click: toggles a task with a known size between running and
    // paused; opens a finished tile (or its page's image, once assembled).
    void activateTask(std::optional<TaskId> id);
    // "打开所在文件夹".
    void openTaskFolder(std::optional<TaskId> id);
    // "打开 PDF": the PDF of the tile's section once it is on disk, else the
    // image of its page once written; nothing before that.
    std::optional<std::filesystem::path> pdfOrPageImage(TaskId id) const;

    // What a restart needs to go on where this run stopped (see Session).
    Session session() const;
    // The tasks of an earlier run back in the list, paused or failed as they
    // were, and the batches it had not finished queuing, held; "全部开始" goes
    // on with both, and their pages and PDFs are written when they are
    // complete. Batches asked on another site are left out.
    // Takes up what was left unfinished first (takeUpUnfinished).
    void restore(const Session& session);
    // What the plan lists for editions already fetched (their records in
    // the save folder, every page image of a section vouched for) is made
    // without a tile fetched again: texts (when recognised), PDFs, their
    // text layers, the whole paper's PDF of an edition that had one;
    // told as UnfinishedTakenUp. Nothing when the save folder is another
    // program's.
    void takeUpUnfinished();

    // What is left to do, named kind by kind ("12 个下载任务，1 个版面在排队，
    // 3 页文字，2 个 PDF"); empty when nothing is: what closing now leaves
    // for the next start.
    std::string workLeft() const;

    // Whether every task asked for so far is settled (none waiting, running
    // or paused), no listing or batch runs or is held, and no page image or
    // PDF is being written.
    bool idle() const;
    // The same, but for texts being read: what another site may not
    // interrupt (reading takes minutes; what it leaves unread is read later).
    bool idleBesideTexts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pagiro
