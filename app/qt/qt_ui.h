#pragma once
// The Ui operations on the Qt window. Lives on the GUI thread; only handOver
// is called from other threads.

#include <functional>
#include <optional>

#include "app/qt/gui_hand_over.h"
#include "app/qt/main_window.h"
#include "app/qt/text_codec.h"
#include "app/ui.h"
#include "app/ui_event.h"

namespace pagiro {

class QtUi final : public Ui {
public:
    // Builds MainWindow, hidden; siteOrigin starts urlEdit's address. Without
    // programDirectory, the directory of the running executable is used.
    explicit QtUi(const Text& siteOrigin, std::optional<Text> programDirectory = std::nullopt);

    // Where the window's events go: the dispatcher, bound to the program state.
    void setEventSink(std::function<void(UiEvent)> sink) { sink_ = std::move(sink); }
    void showCentred() { window_.showCentred(); }
    // Before the shut-down handler: events stop reaching the sink, a waiting
    // handOver is released without running, and later ones return at once.
    void beginClosing();
    MainWindow& window() { return window_; }

    Text editText() override;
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
    Text programDirectory() override;
    void openWithAssociatedProgram(const Text& path) override;
    void handOver(const std::function<void()>& handler) override;

private:
    void report(UiEvent event);
    ListModel& model(ListId list);
    ListView& view(ListId list);
    QTimer& timer(TimerId timer);

    TextCodec codec_;
    MainWindow window_;
    int timerPeriods_[2] = {0, 0};
    std::function<void(UiEvent)> sink_;
    bool closing_ = false;
    const std::optional<Text> programDirectory_;
    // Last: pending hand-overs are dropped before the window goes.
    GuiHandOver handOver_;
};

}  // namespace pagiro
