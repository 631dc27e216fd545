/*
 * Sends each window event to the one handler that answers it. Every case of the switch runs its
 * handler to the end and then returns, so no event reaches a second handler. The two timer ticks
 * go to the progress and completion refreshes, and the menu choices go to the task and batch
 * commands.
 */
#include "app/event_dispatch.h"

#include "app/lifecycle.h"
#include "app/list_menus.h"
#include "batch/page_batch.h"
#include "catalogue/edition_lookup.h"
#include "downloads/progress.h"
#include "downloads/task_commands.h"

namespace pagiro {

void dispatchUiEvent(AppState& app, UiEvent event) {
    switch (event) {
        case UiEvent::windowCreated: onWindowCreated(app); return;
        case UiEvent::fetchListClicked: onFetchListClicked(app); return;
        case UiEvent::sectionListRightClick: onSectionListRightClick(app); return;
        case UiEvent::taskListRightClick: onTaskListRightClick(app); return;
        case UiEvent::taskDoubleClick: onTaskDoubleClick(app); return;
        case UiEvent::progressTimerTick: progressTick(app); return;
        case UiEvent::completionTimerTick: completionTick(app); return;
        case UiEvent::batchDownloadChosen: queueSectionPages(app); return;
        case UiEvent::startChosen: startSelectedTask(app); return;
        case UiEvent::pauseChosen: pauseSelectedTask(app); return;
        case UiEvent::deleteChosen: deleteSelectedTask(app); return;
        case UiEvent::startAllChosen: startAllTasks(app); return;
        case UiEvent::pauseAllChosen: pauseAllTasks(app); return;
    }
}

}  // namespace pagiro
