#include "app/lifecycle.h"

namespace pagiro {

namespace {
// 20 KB receive buffer; 0 keeps the engine's own retry wait and retry count.
constexpr int receiveBufferBytes = 20480;
constexpr int progressPeriodMs = 1000;
}  // namespace

void onWindowCreated(AppState& app) {
    app.ui.setTimerPeriod(TimerId::progressTimer, progressPeriodMs);
    app.engine.setNetworkOptions(receiveBufferBytes, 0, 0);
}

void onProgramExit(AppState& app) {
    Text().swap(app.currentPub);
    Text().swap(app.currentPubDate);
    // destroy stops a running transfer without resume data and guarantees no
    // further event of it, so clearing the table afterwards touches no live run.
    for (DownloadTask& task : app.taskTable) destroy(task.engine);
    app.taskTable.clear();
    app.netInit.reset();
}

}  // namespace pagiro
