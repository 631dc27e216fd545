#pragma once
// The program's global state: one instance, made at start-up, handed to every
// handler by reference. Members are destroyed in reverse order: the tasks
// (and their Downloads) before the engine, the engine before the session.

#include <optional>

#include "app/net_init.h"
#include "app/ui.h"
#include "downloads/download_task.h"
#include "downloads/engine/download_engine.h"
#include "web/http_session.h"
#include "web/text.h"

namespace pagiro {

struct AppState {
    AppState(Ui& ui, Text siteOrigin) : ui(ui), siteOrigin(std::move(siteOrigin)) {}
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    Ui& ui;
    // Scheme and host of the newspaper site, without a trailing "/".
    const Text siteOrigin;

    std::optional<NetInit> netInit;
    WebSession web;
    DownloadEngine engine;

    Text currentPub;
    Text currentPubDate;
    TaskTable taskTable;
    int selectedTaskIndex = 0;

    // The completion watch (downloads/progress.h): whether completionTimer runs,
    // and how many tasks a failed transfer has dropped since it was last
    // started, so the announcement does not call a batch with missing files
    // complete.
    bool completionWatchRunning = false;
    int droppedTaskCount = 0;
};

}  // namespace pagiro
