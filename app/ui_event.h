#pragma once
// What the window reports to the logic. The window only names the event; the
// handler it runs is chosen in dispatchUiEvent.

namespace pagiro {

enum class UiEvent {
    windowCreated,
    fetchListClicked,
    sectionListRightClick,
    taskListRightClick,
    taskDoubleClick,
    progressTimerTick,
    completionTimerTick,
    batchDownloadChosen,  // "批量下载此页"
    startChosen,          // "开始"
    pauseChosen,          // "暂停"
    deleteChosen,         // "删除"
    startAllChosen,       // "全部开始"
    pauseAllChosen,       // "全部暂停"
};

}  // namespace pagiro
