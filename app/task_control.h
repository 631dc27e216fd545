#pragma once
// The tasks and what the user does with them: queuing files, the engine's
// events, the once-a-second progress refresh, and the task menu. A task keeps
// its download from its first start until it finishes, across pauses and
// failures; deleting it asks the engine to remove the download, ".tmp" and all.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/hand_over.h"
#include "app/ui.h"
#include "batch/output_layout.h"
#include "downloads/engine/download_engine.h"
#include "downloads/task_list.h"

namespace pagiro {

struct FileRequest {
    std::string url;
    std::filesystem::path target;
    std::string name;  // shown in the list
    std::string section;
    int page = 0;
};

class TaskControl final : private EngineListener {
public:
    // settled: a task finished, failed or was deleted (by id), on the view's thread.
    // Every download starts only once layout says its file's folder is a
    // real folder inside the save folder.
    TaskControl(Ui& ui, const HandOver& handOver, const OutputLayout& layout, RequestPolicy policy,
                EngineOptions engine, std::chrono::milliseconds progressPeriod, std::function<void(TaskId)> settled);
    ~TaskControl();

    TaskList& tasks() { return tasks_; }
    const TaskList& tasks() const { return tasks_; }

    // One task per file, in order. A file that has a task already keeps it
    // (one owner per file) and is fetched again when it failed or its file
    // has gone since; a file already on disk is taken as done. With a
    // refusal, new tasks fail with it instead of starting.
    std::vector<TaskId> queue(const std::vector<FileRequest>& files, const std::optional<Failure>& refusal);

    // Tasks of an earlier run, as they were left (paused, failed or
    // finished), in order; none is started. A file that has a task already
    // keeps it.
    std::vector<TaskId> restore(std::vector<Task> tasks);

    // A finished task whose file turned out to be damaged (and is gone from
    // its place): fetched again from zero, its row saying why until the new
    // answer comes; or failed with why.
    void damaged(TaskId id, Failure why, bool fetchAgain);

    // Whether any task is waiting, running or paused.
    bool unsettled() const;

    // The task menu; an id no task has is a no-op (besides the progress
    // timer steps the commands keep). start and startAll say whether they
    // started anything.
    bool start(std::optional<TaskId> id);
    void pause(std::optional<TaskId> id);
    void remove(std::optional<TaskId> id);
    bool startAll();
    void pauseAll();
    // "删除已完成": the finished tasks that removable allows leave the list
    // in one go; their files stay, and a finished task has no download to end.
    void removeFinished(const std::function<bool(TaskId)>& removable);
    // Double-click: toggles a task with a known size between running and
    // paused. A finished task's file, to be opened.
    std::optional<std::filesystem::path> activate(std::optional<TaskId> id);

    void progressTick();

private:
    void onEngineEvent(const EngineEvent& event) override;
    void handleEngineEvent(const EngineEvent& event);
    void startDownload(TaskId id);
    // running false stops the refresh; true starts it when stopped, and with
    // restart also moves its next tick a full period away.
    void setProgressTimer(bool running, bool restart);

    Ui& ui_;
    const HandOver& handOver_;
    const OutputLayout& layout_;
    const std::chrono::milliseconds progressPeriod_;
    const std::function<void(TaskId)> settled_;
    TaskList tasks_;
    std::unique_ptr<Timer> progressTimer_;
    // Last: stopped first, so no event of it reaches a half-destroyed list.
    DownloadEngine engine_;
};

}  // namespace pagiro
