/*
 * Opens the popup menu that belongs to the list that was right-clicked.
 */
#include "app/list_menus.h"

namespace pagiro {

void onSectionListRightClick(AppState& app) {
    if (app.ui.selectedRow(ListId::sectionList) != -1) app.ui.popupMenuAtCursor(MenuId::sectionMenu);
}

void onTaskListRightClick(AppState& app) { app.ui.popupMenuAtCursor(MenuId::taskMenu); }

}  // namespace pagiro
