#pragma once
// The only way the logic reaches the window. Every operation runs on the GUI
// thread and returns when it is done, except handOver, which engine threads
// call. Rows and columns count from 0; texts are system text.

#include <functional>

#include "web/text.h"

namespace pagiro {

enum class ListId { sectionList, taskList };
enum class TimerId { progressTimer, completionTimer };
enum class MenuId { sectionMenu, taskMenu };

// Pages of `tabs`.
inline constexpr int fetchPage = 0;     // "获取"
inline constexpr int downloadPage = 1;  // "下载"
inline constexpr int aboutPage = 2;     // "关于"

// messageBox flags: an information icon and a single OK button.
inline constexpr int messageBoxInformation = 64;

class Ui {
public:
    virtual ~Ui() = default;

    virtual Text editText() = 0;
    virtual void setStatusText(int part, const Text& text) = 0;
    // Appends a row: column 0 gets the text, the rest stay empty, no state
    // image, item data 0. Returns its index.
    virtual int insertRow(ListId list, const Text& text) = 0;
    int insertRow(ListId list) { return insertRow(list, Text{}); }
    // A row that does not exist (-1 included) is left alone.
    virtual void deleteRow(ListId list, int row) = 0;
    virtual void deleteAllRows(ListId list) = 0;
    virtual int rowCount(ListId list) = 0;
    // Empty text for a row or column that does not exist.
    virtual Text cellText(ListId list, int row, int column) = 0;
    virtual void setCellText(ListId list, int row, int column, const Text& text) = 0;
    // -1 removes the image.
    virtual void setStateImage(ListId list, int row, int image) = 0;
    virtual void setRowData(ListId list, int row, int data) = 0;
    // -1 when no row is selected.
    virtual int selectedRow(ListId list) = 0;
    // The same period again changes nothing; any other period stops the timer
    // and, when above 0, starts it anew a full period from now.
    virtual void setTimerPeriod(TimerId timer, int milliseconds) = 0;
    virtual void setCurrentPage(int page) = 0;
    // Returns when the menu closes; the chosen item's handler runs afterwards
    // as an ordinary event.
    virtual void popupMenuAtCursor(MenuId menu) = 0;
    virtual int messageBox(const Text& text, int flags, const Text& title) = 0;
    // Runs every event already waiting, handlers of ticks, clicks and menu
    // choices included, then returns.
    virtual void processEvents() = 0;
    // Blocks the GUI thread without handling any event; negative counts as 0.
    virtual void sleepMs(int milliseconds) = 0;
    // Without a trailing separator.
    virtual Text programDirectory() = 0;
    virtual void openWithAssociatedProgram(const Text& path) = 0;

    // Called from an engine thread: runs the handler on the GUI thread, as an
    // ordinary event, and returns once it has run. Once the window is closing
    // it returns at once without running it, so no engine thread waits on a
    // GUI thread that will never answer.
    virtual void handOver(const std::function<void()>& handler) = 0;
};

}  // namespace pagiro
