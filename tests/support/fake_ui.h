#pragma once
// Ui in memory, so the logic runs without a display. Lists are vectors of rows,
// timers only remember their period (a test "ticks" a timer by calling its
// handler), sleepMs is recorded instead of slept, and processEvents runs what
// the test or other threads have posted.
//
// Threads: everything except handOver and close belongs to the thread that made
// the FakeUi (the test's "GUI thread"). handOver from another thread queues the
// handler and waits until that thread runs it (processEvents, runPosted,
// waitForPosted, pumpUntil) or until close().

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ui.h"

namespace pagiro::test {

struct FakeRow {
    std::vector<Text> cells;  // one per column of the list
    int stateImage = -1;      // -1: none
    int data = 0;             // item data
};

// The operations whose order tests look at.
enum class FakeOp {
    setStatusText,
    insertRow,
    deleteRow,
    deleteAllRows,
    setTimerPeriod,
    setCurrentPage,
    popupMenuAtCursor,
    messageBox,
    processEvents,
    sleepMs,
    openWithAssociatedProgram,
};

struct FakeCall {
    FakeOp op;
    int which = 0;   // the ListId, TimerId or MenuId named, as an int; else 0
    int number = 0;  // row, milliseconds, flags, page or status part; else 0
    Text text;       // status text, row text, message text or path; else empty
    Text title;      // messageBox title; else empty
    bool operator==(const FakeCall&) const = default;
};

class FakeUi : public Ui {
public:
    // Columns: sectionList 8, taskList 6, as in the window.
    FakeUi();
    ~FakeUi() override;

    // --- Ui ---
    Text editText() override { return editText_; }
    void setStatusText(int part, const Text& text) override;
    using Ui::insertRow;
    int insertRow(ListId list, const Text& text) override;
    void deleteRow(ListId list, int row) override;
    void deleteAllRows(ListId list) override;
    int rowCount(ListId list) override;
    Text cellText(ListId list, int row, int column) override;
    void setCellText(ListId list, int row, int column, const Text& text) override;
    void setStateImage(ListId list, int row, int image) override;
    void setRowData(ListId list, int row, int data) override;
    int selectedRow(ListId list) override;
    void setTimerPeriod(TimerId timer, int milliseconds) override;
    void setCurrentPage(int page) override;
    void popupMenuAtCursor(MenuId menu) override;
    int messageBox(const Text& text, int flags, const Text& title) override;
    void processEvents() override;
    void sleepMs(int milliseconds) override;
    Text programDirectory() override { return programDirectory_; }
    void openWithAssociatedProgram(const Text& path) override;
    void handOver(const std::function<void()>& handler) override;

    // --- set by the test ---
    void setEditText(Text text) { editText_ = std::move(text); }
    void setProgramDirectory(Text directory) { programDirectory_ = std::move(directory); }
    // The answer every messageBox gives.
    void setMessageBoxAnswer(int answer) { messageBoxAnswer_ = answer; }
    // Selects a row as a click would; a row that does not exist (-1 included)
    // clears the selection. Deleting the selected row clears it; deleting a row
    // above it moves it up with its row, as in the platform's list view.
    void select(ListId list, int row);
    // Runs inside the next processEvents, once, in the order posted: a click, a
    // tick or a menu choice arriving while a long handler pumps events.
    void postEvent(std::function<void()> event);
    // Runs inside every processEvents, after the posted events.
    void setOnProcessEvents(std::function<void()> hook) { onProcessEvents_ = std::move(hook); }

    // --- read by the test ---
    const std::vector<FakeRow>& rows(ListId list) const { return lists_[index(list)].rows; }
    const FakeRow& row(ListId list, int row) const { return lists_[index(list)].rows.at(row); }
    // Like cellText, without recording anything; empty outside the list.
    Text cell(ListId list, int row, int column) const;
    int columnCount(ListId list) const { return lists_[index(list)].columns; }
    // Part 0 unless told.
    Text statusText(int part = 0) const;
    const std::vector<Text>& statusHistory() const { return statusHistory_; }
    // 0 while stopped.
    int timerPeriod(TimerId timer) const { return timers_[index(timer)].period; }
    // How often the timer was (re)started, i.e. its rhythm began anew.
    int timerStarts(TimerId timer) const { return timers_[index(timer)].starts; }
    // Every setTimerPeriod call in order, also those that changed nothing.
    const std::vector<std::pair<TimerId, int>>& timerHistory() const { return timerHistory_; }
    int currentPage() const { return currentPage_; }
    const std::vector<FakeCall>& calls() const { return calls_; }
    // The calls of one kind, in order.
    std::vector<FakeCall> calls(FakeOp op) const;
    void clearCalls() { calls_.clear(); }

    // --- the handOver queue ---
    // Runs every handler waiting now (not those posted while they run). Returns
    // how many ran.
    int runPosted();
    // Waits until a handler is waiting or the deadline passes, then runs every
    // waiting one. Returns how many ran.
    int waitForPosted(std::chrono::steady_clock::time_point deadline);
    // Runs handlers as they come until done() holds (checked after each batch
    // and at the start) or the timeout passes. Returns done() at the end.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Handlers waiting now.
    int postedCount() const;
    // As the closing window: every waiting handOver returns without its handler
    // running, and later ones return at once.
    void close();

private:
    struct List {
        int columns = 0;
        std::vector<FakeRow> rows;
        int selected = -1;
    };
    struct Timer {
        int period = 0;
        int starts = 0;
    };
    struct Posted;

    static std::size_t index(ListId list) { return static_cast<std::size_t>(list); }
    static std::size_t index(TimerId timer) { return static_cast<std::size_t>(timer); }
    List& list(ListId id) { return lists_[index(id)]; }
    bool hasRow(ListId id, int row) const;
    void record(FakeCall call) { calls_.push_back(std::move(call)); }

    Text editText_;
    Text programDirectory_;
    int messageBoxAnswer_ = 1;
    List lists_[2];
    Timer timers_[2];
    std::vector<Text> statusParts_;
    std::vector<Text> statusHistory_;
    std::vector<std::pair<TimerId, int>> timerHistory_;
    int currentPage_ = 0;
    std::vector<FakeCall> calls_;
    std::deque<std::function<void()>> events_;
    std::function<void()> onProcessEvents_;
    bool inHook_ = false;

    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::shared_ptr<Posted>> queue_;
    bool closed_ = false;
};

}  // namespace pagiro::test
