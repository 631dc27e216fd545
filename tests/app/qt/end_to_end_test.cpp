// The whole road through the real window, the real App and engine and the
// in-process sample site: the address, "获取列表", a right-click on a section,
// "批量下载此页", and every tile of the section on disk; a tile the site
// refuses; a site too slow to answer, while the window keeps answering and
// closes at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include "app/app.h"
#include "app/qt/qt_text.h"
#include "app/qt/qt_ui.h"
#include "column_cells.h"
#include "qt_test_application.h"
#include "tools/sample-site/sample_site.h"
#include "window_driver.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path freshFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Two copies of the suite side by side never share a folder.
    const fs::path folder =
        fs::temp_directory_path() / ("pagiro-qt-tests-" + std::to_string(::getpid())) / info->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

site::SiteOptions quietSite(site::SiteOptions options = {}) {
    options.logRequests = false;
    options.tileKb = 8;
    return options;
}

// The program as main() builds it, with its files in a folder of the test's
// own and a quicker pace between pages.
struct Program {
    explicit Program(const site::SampleSite& site) : out(freshFolder()), ui(site.origin()) {
        AppSettings settings;
        settings.site = *parseOrigin(site.origin());
        settings.outputFolder = out;
        settings.engine.retryWait = 20ms;
        settings.pauseBeforeBatch = 50ms;
        settings.pauseAfterPage = 20ms;
        app = std::make_unique<App>(ui, std::move(settings));
        ui.attach(*app);
        ui.showCentred();
    }
    ~Program() {
        close();
        std::error_code ignored;
        fs::remove_all(out, ignored);
    }

    // As main() does once the window has closed.
    void close() {
        if (!app) return;
        ui.window().close();
        ui.beginClosing();
        app.reset();
    }

    MainWindow& window() { return ui.window(); }
    std::string status() { return toUtf8(window().statusText.fullText()); }

    // "打开 PDF" on the row: what the window says of the file it opens
    // (Qt's offscreen platform opens none, so it says which it could not).
    QString openPdf(int row) {
        ListView& list = window().taskList;
        list.scrollTo(list.model()->index(row, 0));
        QCoreApplication::processEvents();
        test::rightClick(list, test::rowCentre(list, row));
        QMenu* const menu = test::openMenu();
        if (menu != &window().taskMenu) return QStringLiteral("(no menu)");
        test::pickItem(*menu, 6);
        QMessageBox* box = nullptr;
        const bool shown = test::processEventsUntil([&] {
            for (QMessageBox* b : window().findChildren<QMessageBox*>()) {
                if (b->isVisible()) box = b;
            }
            return box != nullptr;
        });
        if (!shown) return QStringLiteral("(nothing said)");
        const QString text = box->text();
        box->close();
        test::processEventsUntil([&] { return !box->isVisible(); });
        return text;
    }

    void list(const site::SampleSite& site) {
        window().urlEdit.setText(toQString(site.url(site::viewerPath())));
        window().fetchListButton.click();
        ASSERT_TRUE(test::processEventsUntil([&] { return status() == "获取列表完成！"; }, 20s)) << status();
        ASSERT_EQ(window().sectionModel.rowCount(), static_cast<int>(site.sections().size()));
    }

    // A right-click on the section's row, then the menu's first item.
    void downloadSection(int row) {
        ListView& list = window().sectionList;
        test::rightClick(list, test::rowCentre(list, row));
        QMenu* const menu = test::openMenu();
        ASSERT_EQ(menu, &window().sectionMenu);
        test::pickItem(*menu, 0);
    }

    bool settled(std::chrono::milliseconds deadline = 60s) {
        return test::processEventsUntil(
            [&] { return app->idle() && status().starts_with("任务下载全部完成！"); }, deadline);
    }

    const fs::path out;
    QtUi ui;
    std::unique_ptr<App> app;
};

TEST(WindowEndToEnd, AWholeSectionLandsOnDiskByteForByte) {
    site::SampleSite site(quietSite());
    ASSERT_TRUE(site.running());
    Program program(site);
    ASSERT_NO_FATAL_FAILURE(program.list(site));

    const int row = 3;  // section D, four pages
    const site::SiteSection& section = site.sections()[row];
    ASSERT_NO_FATAL_FAILURE(program.downloadSection(row));
    ASSERT_TRUE(program.settled()) << program.status();
    EXPECT_EQ(program.status(), "任务下载全部完成！");
    EXPECT_EQ(program.window().tabs.currentIndex(), downloadPage);

    const int pages = section.lastPage - section.firstPage + 1;
    const TaskList& tasks = program.app->tasks();
    ASSERT_EQ(tasks.size(), static_cast<std::size_t>(pages * site::tilesPerPage));
    ASSERT_EQ(program.window().taskModel.rowCount(), static_cast<int>(tasks.size()));
    std::map<std::string, const Task*> byUrl;
    for (std::size_t row = 0; row < tasks.size(); ++row) byUrl[tasks.at(row).url] = &tasks.at(row);
    for (int page = section.firstPage; page <= section.lastPage; ++page) {
        for (int tile = 1; tile <= site::tilesPerPage; ++tile) {
            const auto found = byUrl.find(site.url(site::tilePath(section, page, tile)));
            ASSERT_NE(found, byUrl.end()) << page << " " << tile;
            const Task& task = *found->second;
            EXPECT_EQ(task.state, TaskState::finished) << taskToolTip(task);
            EXPECT_TRUE(task.target.native().starts_with(program.out.native())) << task.target;
            EXPECT_EQ(fileBytes(task.target), site.tileBytes(site::pageCode(section, page), tile)) << task.target;
        }
    }
    for (int row = 0; row < program.window().taskModel.rowCount(); ++row) {
        const QModelIndex progress = program.window().taskModel.index(row, test::taskColumn("进度"));
        EXPECT_EQ(progress.data().toString(), QStringLiteral("100%")) << row;
        EXPECT_EQ(progress.data(TaskModel::percentRole).toDouble(), 100.0) << row;
    }
    for (const auto& entry : fs::recursive_directory_iterator(program.out)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }

    // The job's bar: every page of every page asked, and its files.
    const QProgressBar& bar = program.window().jobProgress;
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.maximum(), pages);
    EXPECT_EQ(bar.value(), pages);
    const QString counted = QStringLiteral("页面 %1/%1  文件 %2/%2  ").arg(pages).arg(tasks.size());
    EXPECT_TRUE(bar.format().startsWith(counted)) << bar.format().toStdString();

    // "打开 PDF": the section's PDF.
    const fs::path pdf = program.out / (section.name + ".pdf");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(program.openPdf(5), QStringLiteral("无法打开：") + pathToQString(pdf));

    // "删除" on a row through its menu: the task goes, its file stays.
    ListView& list = program.window().taskList;
    const Task deleted = tasks.at(1);
    test::rightClick(list, test::rowCentre(list, 1));
    QMenu* const menu = test::openMenu();
    ASSERT_EQ(menu, &program.window().taskMenu);
    test::pickItem(*menu, 2);
    ASSERT_TRUE(test::processEventsUntil([&] { return tasks.find(deleted.id) == nullptr; }));
    EXPECT_EQ(program.window().taskModel.rowCount(), pages * site::tilesPerPage - 1);
    EXPECT_EQ(program.window().selectedTask(), std::nullopt);
    EXPECT_TRUE(fs::exists(deleted.target));
}

TEST(WindowEndToEnd, ATileTheSiteRefusesIsAFailedRowAndTheFinalStatusCountsIt) {
    site::SiteOptions options = quietSite();
    options.fault404 = {"D002_05"};
    site::SampleSite site(options);
    ASSERT_TRUE(site.running());
    Program program(site);
    ASSERT_NO_FATAL_FAILURE(program.list(site));
    ASSERT_NO_FATAL_FAILURE(program.downloadSection(3));
    ASSERT_TRUE(program.settled()) << program.status();
    EXPECT_EQ(program.status(), "任务下载全部完成！（1 个文件下载失败）");

    const TaskModel& model = program.window().taskModel;
    int failedRow = -1;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto state = static_cast<TaskState>(model.index(row, 0).data(TaskModel::stateRole).toInt());
        if (state == TaskState::failed) {
            EXPECT_EQ(failedRow, -1) << "a second failed row: " << row;
            failedRow = row;
        } else {
            EXPECT_EQ(state, TaskState::finished) << row;
        }
    }
    ASSERT_NE(failedRow, -1);
    const Task& task = *program.app->tasks().find(*model.taskIdAt(failedRow));
    EXPECT_EQ(task.url, site.url(site::tilePath(site.sections()[3], 2, 5)));
    EXPECT_FALSE(fs::exists(task.target));
    EXPECT_TRUE(model.index(failedRow, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("HTTP 404")));
    const QString speedCell = model.index(failedRow, test::taskColumn("速度")).data().toString();
    EXPECT_TRUE(speedCell.contains(QStringLiteral("HTTP 404"))) << speedCell.toStdString();
    EXPECT_EQ(model.index(failedRow, 0).data(Qt::DecorationRole).value<QPixmap>().toImage(),
              program.window().taskStateImages[TaskState::failed].toImage());
    // Every row says where its file belongs.
    const QString where = toQString(site.sections()[3].name) + QStringLiteral(" 第 2 页\n") + pathToQString(task.target);
    EXPECT_TRUE(model.index(failedRow, 0).data(Qt::ToolTipRole).toString().endsWith(where));

    // "打开 PDF" before the section has its PDF: the page's image, or, for the
    // page not written, a word why nothing opens.
    const fs::path page1 = program.out / site.sections()[3].name / "1.png";
    ASSERT_TRUE(fs::exists(page1));
    const int page1Row = failedRow < site::tilesPerPage ? site::tilesPerPage : 0;
    EXPECT_EQ(program.openPdf(page1Row), QStringLiteral("无法打开：") + pathToQString(page1));
    const QString unwritten = program.openPdf(failedRow);
    EXPECT_TRUE(unwritten.contains(QStringLiteral("还没有"))) << unwritten.toStdString();

    // "删除已完成" through the menu: the failed tile's page is not written, so
    // its finished tiles stay with it; the other pages' rows go, their files stay.
    ListView& list = program.window().taskList;
    const fs::path goneFile = program.app->tasks().at(0).target;
    test::rightClick(list, test::rowCentre(list, 0));
    QMenu* const menu = test::openMenu();
    ASSERT_EQ(menu, &program.window().taskMenu);
    test::pickItem(*menu, 7);
    ASSERT_TRUE(test::processEventsUntil([&] { return model.rowCount() == site::tilesPerPage; }))
        << model.rowCount();
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(program.app->tasks().find(*model.taskIdAt(row))->page, 2) << row;
    }
    EXPECT_TRUE(fs::exists(goneFile));
}

// The longest wait between two ticks of a 10 ms timer while the event loop
// runs for this long: how long the window would not answer.
std::chrono::milliseconds longestStall(std::chrono::milliseconds during) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start(10);
    test::processEventsFor(during);
    return std::chrono::milliseconds(longest);
}

TEST(WindowEndToEnd, WhileTheSiteDripsTheWindowAnswersAndClosesWithinASecond) {
    site::SiteOptions options = quietSite();
    options.dripViewerMs = 50;  // minutes for the viewer page
    site::SampleSite site(options);
    ASSERT_TRUE(site.running());
    Program program(site);
    program.window().urlEdit.setText(toQString(site.url(site::viewerPath())));
    program.window().fetchListButton.click();
    ASSERT_TRUE(program.app->listing());

    // A wait on the network would hold the window for the whole 1.5 s (the
    // page drips for minutes); a loaded machine alone can hold a timer back by
    // a tenth of a second or more, which says nothing of the program.
    EXPECT_LT(longestStall(1500ms), 750ms);
    EXPECT_TRUE(program.app->listing());
    EXPECT_EQ(program.window().sectionModel.rowCount(), 0);

    const auto started = std::chrono::steady_clock::now();
    program.close();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(WindowEndToEnd, ClosingWhileTilesAreInFlightEndsWithinASecond) {
    site::SiteOptions options = quietSite();
    options.latencyMs = 1000;  // every tile is still on its way when the window closes
    site::SampleSite site(options);
    ASSERT_TRUE(site.running());
    auto program = std::make_unique<Program>(site);
    // Listing waits for the latency too, twice.
    program->window().urlEdit.setText(toQString(site.url(site::viewerPath())));
    program->window().fetchListButton.click();
    ASSERT_TRUE(test::processEventsUntil([&] { return program->status() == "获取列表完成！"; }, 20s));
    ASSERT_NO_FATAL_FAILURE(program->downloadSection(0));
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return program->app->tasks().count(TaskState::running) > 0; }, 20s));

    const auto started = std::chrono::steady_clock::now();
    program.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

}  // namespace
}  // namespace pagiro
