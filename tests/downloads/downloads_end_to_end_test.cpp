// Whole batches through the real engine: a page of 42 tiles from the sample
// site into a scratch directory, a pause and a start in the middle of a slow
// transfer, and a tile the site refuses.

#include <filesystem>
#include <string>

#include "downloads/progress.h"
#include "downloads/task_commands.h"
#include "support/engine_events.h"
#include "support/gbk.h"
#include "task_fixture.h"
#include "tools/sample-site/sample_site.h"

namespace pagiro::test {
namespace {

using namespace std::chrono_literals;

std::string asString(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

class SampleSiteBatch : public ::testing::Test {
protected:
    explicit SampleSiteBatch(site::SiteOptions options = {}) : site(quiet(std::move(options))) {}
    ~SampleSiteBatch() override { ui.close(); }

    static site::SiteOptions quiet(site::SiteOptions options) {
        options.logRequests = false;
        options.threads = 8;
        options.sections = 1;
        options.pages = {{1, 1}};
        return options;
    }

    // The 42 tiles of the first page, as the batch planner names them.
    void queuePage() {
        const site::SiteSection& section = site.sections().front();
        startCompletionWatch(app);
        for (int tile = 1; tile <= site::tilesPerPage; ++tile) {
            addDownloadTask(app, site.url(site::tilePath(section, 1, tile)), dir.file(""), tileFile(tile));
            ui.processEvents();
        }
    }
    static std::string tileFile(int tile) {
        return std::to_string((tile - 1) / 7) + "-" + std::to_string((tile - 1) % 7) + ".png";
    }
    // The window's two timers, ticked as fast as the events come in, until the
    // completion is announced; then the events still on their way. A row that
    // the tick shows at 100.00% counts as complete before its transfer's end
    // has been handled and its file moved into place.
    bool runUntilAnnounced() {
        const bool announced = ui.pumpUntil(
            [&] {
                progressTick(app);
                completionTick(app);
                return !ui.statusText().empty();
            },
            60s);
        return announced && ui.pumpUntil(
                                [&] {
                                    for (const DownloadTask& task : app.taskTable) {
                                        if (task.state != taskFinished) return false;
                                    }
                                    return true;
                                },
                                20s);
    }
    void expectTilesSaved(int skippedTile = 0) {
        const std::string pageCode = site::pageCode(site.sections().front(), 1);
        for (int tile = 1; tile <= site::tilesPerPage; ++tile) {
            if (tile == skippedTile) continue;
            EXPECT_EQ(test::readWholeFile(dir.file(tileFile(tile))), asString(site.tileBytes(pageCode, tile))) << tile;
            EXPECT_FALSE(std::filesystem::exists(dir.file(tileFile(tile) + ".tmp"))) << tile;
        }
    }

    site::SampleSite site;
    EngineScratchDir dir;
    FakeUi ui;
    AppState app{ui, site.origin()};
};

TEST_F(SampleSiteBatch, PageOf42TilesIsSavedAndAnnounced) {
    ASSERT_TRUE(site.running());
    queuePage();
    ASSERT_TRUE(runUntilAnnounced());
    EXPECT_EQ(ui.statusText(), gbk("任务下载全部完成！"));
    EXPECT_EQ(ui.timerPeriod(TimerId::completionTimer), 0);
    ASSERT_EQ(app.taskTable.size(), 42u);
    for (const DownloadTask& task : app.taskTable) EXPECT_EQ(task.state, taskFinished) << task.fileName;
    expectTilesSaved();
}

class SampleSiteBatchWithMissingTile : public SampleSiteBatch {
protected:
    static site::SiteOptions missingTile() {
        site::SiteOptions options;
        options.fault404 = {"A001_05"};
        return options;
    }
    SampleSiteBatchWithMissingTile() : SampleSiteBatch(missingTile()) {}
};

TEST_F(SampleSiteBatchWithMissingTile, RefusedTileIsDroppedAndCounted) {
    ASSERT_TRUE(site.running());
    queuePage();
    ASSERT_TRUE(runUntilAnnounced());
    EXPECT_EQ(ui.statusText(), gbk("任务下载全部完成！（1 个文件下载失败）"));
    EXPECT_EQ(app.taskTable.size(), 41u);
    EXPECT_EQ(ui.rowCount(ListId::taskList), 41);
    for (int row = 0; row < 41; ++row) EXPECT_EQ(ui.cell(ListId::taskList, row, 0), app.taskTable[row].fileName);
    expectTilesSaved(5);
}

class PauseInTheMiddle : public TaskFixture {};

TEST_F(PauseInTheMiddle, PausedAndStartedTransferEndsByteIdentical) {
    FaultFile file;
    file.body = engineTestBody(256 * 1024, 11);
    file.chunk = 8192;
    file.chunkDelayMs = 20;
    queue("/slow", file, "slow.png");
    ASSERT_TRUE(pumpUntil([&] { return doneLength(task(1).engine) >= 16384; }));

    ui.select(ListId::taskList, 0);
    pauseSelectedTask(app);
    ASSERT_EQ(task(1).state, taskPaused);
    EXPECT_FALSE(task(1).resumeData.empty());

    startSelectedTask(app);
    ASSERT_EQ(task(1).state, taskRunning);
    ASSERT_TRUE(pumpUntil([&] { return task(1).state == taskFinished; }));
    EXPECT_EQ(test::readWholeFile(savedFile("slow.png")), file.body);
    EXPECT_EQ(cell(0, 2), "100%");
    // The start went on from the middle rather than from the first byte.
    const auto requests = server.requests("/slow");
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[1].range.rfind("bytes=", 0), 0u);
    const long long resumedAt = std::stoll(requests[1].range.substr(6));
    EXPECT_GT(resumedAt, 0);
    EXPECT_LT(resumedAt, static_cast<long long>(file.body.size()));
}

}  // namespace
}  // namespace pagiro::test
