// The whole road through the real window, the real engine and the sample
// site: the address, "获取列表", a section, "批量下载此页", and every tile of
// the section on disk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "app/app_state.h"
#include "app/event_dispatch.h"
#include "app/lifecycle.h"
#include "app/qt/qt_ui.h"
#include "downloads/task_table.h"
#include "qt_test_application.h"
#include "support/engine_events.h"
#include "support/gbk.h"
#include "tools/sample-site/sample_site.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::gbk;

fs::path makeTemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "pagiro-window-XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

// The program as main() builds it, with its files in a temporary directory.
struct Program {
    explicit Program(const site::SampleSite& site)
        : directory(makeTemporaryDirectory()), ui(site.origin(), directory.string()), app(ui, site.origin()) {
        app.netInit.emplace();
        ui.setEventSink([this](UiEvent event) { dispatchUiEvent(app, event); });
        dispatchUiEvent(app, UiEvent::windowCreated);
        ui.showCentred();
    }
    ~Program() {
        close();
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    void close() {
        if (closed) return;
        closed = true;
        ui.beginClosing();
        onProgramExit(app);
    }
    Text status() { return codec.fromQString(ui.window().statusText.text()); }

    const fs::path directory;
    QtUi ui;
    AppState app;
    TextCodec codec;
    bool closed = false;
};

TEST(WindowEndToEnd, AWholeSectionLandsOnDiskByteForByte) {
    site::SiteOptions options;
    options.logRequests = false;
    options.tileKb = 8;
    site::SampleSite site(options);
    ASSERT_TRUE(site.running());
    Program program(site);
    MainWindow& window = program.ui.window();

    window.urlEdit.setText(QString::fromStdString(site.url("/cgi-bin/view.cgi?pub=tsn")));
    window.fetchListButton.click();
    ASSERT_TRUE(test::processEventsUntil([&] { return program.status() == gbk("获取列表完成！"); }, 20s));
    ASSERT_EQ(program.ui.rowCount(ListId::sectionList), static_cast<int>(site.sections().size()));

    // Section D, four pages: a right-click on its row, then the first item
    // of the menu that opens, "批量下载此页".
    const int row = 3;
    const site::SiteSection& section = site.sections()[row];
    QTimer::singleShot(0, [] {
        QWidget* const menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &down);
        QCoreApplication::sendEvent(menu, &enter);
    });
    const QPoint at = window.sectionList.visualRect(window.sectionModel.index(row, 1)).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, window.sectionList.viewport()->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.sectionList.viewport(), &click);
    }
    ASSERT_EQ(program.ui.selectedRow(ListId::sectionList), row);

    const Text done = gbk("任务下载全部完成！");
    ASSERT_TRUE(test::processEventsUntil([&] { return program.status() == done; }, 60s)) << program.status();
    const int pages = section.lastPage - section.firstPage + 1;
    ASSERT_EQ(program.app.taskTable.size(), static_cast<std::size_t>(pages * 42));
    // The announcement comes when every row shows 100%; the last renames follow.
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            for (const DownloadTask& task : program.app.taskTable) {
                if (task.state != taskFinished) return false;
            }
            return true;
        },
        10s));

    const fs::path sectionDirectory = program.directory / section.name;  // the name is UTF-8 on disk
    for (int page = section.firstPage; page <= section.lastPage; ++page) {
        for (int tile = 1; tile <= 42; ++tile) {
            const fs::path file = sectionDirectory / std::to_string(page) /
                                  (std::to_string((tile - 1) / 7) + "-" + std::to_string((tile - 1) % 7) + ".png");
            const Bytes served = site.tileBytes(site::pageCode(section, page), tile);
            ASSERT_EQ(test::readWholeFile(file), std::string(served.begin(), served.end())) << file;
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(program.directory)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

TEST(WindowEndToEnd, ClosingWhileFiveHundredTasksRunEndsWithinASecond) {
    site::SiteOptions options;
    options.logRequests = false;
    options.tileKb = 8;
    options.latencyMs = 200;  // every transfer is still under way when the window closes
    site::SampleSite site(options);
    ASSERT_TRUE(site.running());
    auto program = std::make_unique<Program>(site);
    const site::SiteSection& section = site.sections()[0];
    for (int i = 0; i < 500; ++i) {
        const int tile = i % 42 + 1;
        addDownloadTask(program->app, site.url(site::tilePath(section, 1, tile)),
                        program->directory.string() + "/", std::to_string(i) + ".png");
    }
    test::processEventsUntil([] { return false; }, 300ms);

    const auto started = std::chrono::steady_clock::now();
    program.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

}  // namespace
}  // namespace pagiro
