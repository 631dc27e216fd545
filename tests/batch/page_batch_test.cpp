#include "batch/page_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/app_harness.h"
#include "support/gbk.h"
#include "support/raw_http_server.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;
using test::AppHarness;
using test::FakeOp;
using test::gbk;

// A section row as the section list holds it, selected.
void selectSection(AppHarness& h, const Text& code, const Text& name, const Text& first, const Text& last) {
    h.app->currentPub = "tsn";
    h.app->currentPubDate = "20261212";
    const int row = h.ui.insertRow(ListId::sectionList, "1");
    const Text cells[] = {"1", code, name, first, last, "_self", "1"};
    for (int k = 1; k <= 7; ++k) h.ui.setCellText(ListId::sectionList, row, k, cells[k - 1]);
    h.ui.select(ListId::sectionList, row);
}

std::vector<int> sleeps(const test::FakeUi& ui) {
    std::vector<int> lengths;
    for (const auto& call : ui.calls(FakeOp::sleepMs)) lengths.push_back(call.number);
    return lengths;
}

Text twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Every page is fetched by its own address (page1 "A001" to "A012": pages 9
// and 10 as "A009" and "A010"); the site knows a page only by that address, so
// 504 tasks mean all twelve addresses were right.
TEST(PageBatch, TwelvePagesBecome504TasksInTheirDirectories) {
    AppHarness h;
    const Text name = gbk("要闻");
    selectSection(h, "A", name, "A001", "A012");
    queueSectionPages(*h.app);

    ASSERT_EQ(h.app->taskTable.size(), 504u);
    ASSERT_EQ(h.ui.rows(ListId::taskList).size(), 504u);
    const fs::path section = h.programDirectory / "\xE8\xA6\x81\xE9\x97\xBB";  // 要闻 in UTF-8
    for (int page = 1; page <= 12; ++page) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(fs::is_directory(section / std::to_string(page)));
        const Text saveDir = h.programDirectory.string() + "/" + name + "/" + std::to_string(page) + "/";
        for (int tile = 1; tile <= 42; ++tile) {
            const DownloadTask& task = h.app->taskTable[static_cast<std::size_t>((page - 1) * 42 + tile - 1)];
            const int row = (tile - 1) / 7;
            const int column = (tile - 1) % 7;
            EXPECT_EQ(task.url, h.site.origin() + "/tiles/tsn/20261212/A0" + twoDigits(page) + "_" +
                                    twoDigits(tile) + ".png");
            EXPECT_EQ(task.saveDir, saveDir);
            EXPECT_EQ(task.fileName, std::to_string(row) + "-" + std::to_string(column) + ".png");
        }
    }
    EXPECT_EQ(h.app->taskTable[6].fileName, "0-6.png");
    EXPECT_EQ(h.app->taskTable[7].fileName, "1-0.png");
    EXPECT_EQ(h.app->taskTable[41].fileName, "5-6.png");

    // The download page comes to the front, then the pauses: 2 s before the
    // selection is read, 1 s after every page.
    EXPECT_EQ(h.ui.currentPage(), downloadPage);
    std::vector<int> expected{2000};
    expected.insert(expected.end(), 12, 1000);
    EXPECT_EQ(sleeps(h.ui), expected);
    EXPECT_EQ(h.ui.timerPeriod(TimerId::completionTimer), 1000);
    EXPECT_EQ(h.ui.statusText(), gbk("批量任务添加完成！"));
}

TEST(PageBatch, PageWithoutMarkerIsSkippedAndTheNextGoesOn) {
    site::SiteOptions options;
    options.faultNoMarker = {"A003"};
    AppHarness h(options);
    selectSection(h, "A", "A", "A002", "A004");
    queueSectionPages(*h.app);

    ASSERT_EQ(h.app->taskTable.size(), 84u);
    EXPECT_EQ(h.app->taskTable[0].saveDir, h.programDirectory.string() + "/A/2/");
    EXPECT_EQ(h.app->taskTable[42].saveDir, h.programDirectory.string() + "/A/4/");
    EXPECT_FALSE(fs::exists(h.programDirectory / "A" / "3"));
    const auto& history = h.ui.statusHistory();
    const auto failed = std::find(history.begin(), history.end(), gbk("获取下载信息失败！"));
    ASSERT_NE(failed, history.end());
    // The failure stays until the next page begins.
    EXPECT_EQ(*(failed + 1), gbk("正在添加批量任务...需时较长 请勿在此界面进行其他操作！"));
    EXPECT_EQ(history.back(), gbk("批量任务添加完成！"));
}

TEST(PageBatch, NoSelectionOrNoPagesQueueNothing) {
    AppHarness h;
    queueSectionPages(*h.app);
    EXPECT_TRUE(h.app->taskTable.empty());
    EXPECT_EQ(h.ui.statusText(), gbk("正在读取任务信息..."));
    EXPECT_EQ(h.ui.timerPeriod(TimerId::completionTimer), 0);
    EXPECT_TRUE(fs::is_empty(h.programDirectory));

    // Last page before the first: the section directory, the timer and the
    // end text all the same.
    selectSection(h, "A", "A", "A005", "A002");
    queueSectionPages(*h.app);
    EXPECT_TRUE(h.app->taskTable.empty());
    EXPECT_TRUE(fs::is_directory(h.programDirectory / "A"));
    EXPECT_EQ(h.ui.timerPeriod(TimerId::completionTimer), 1000);
    EXPECT_EQ(h.ui.statusText(), gbk("批量任务添加完成！"));
}

TEST(PageBatch, HostileSectionNamesStayBelowTheProgramDirectory) {
    const fs::path outside = fs::temp_directory_path() / "pagiro-outside-check";
    fs::remove_all(outside);
    for (const Text& name : {Text("..\\..\\x"), Text("../../x"), Text("/etc"), Text(".."), Text("")}) {
        SCOPED_TRACE(name);
        AppHarness h;
        selectSection(h, "A", name, "A001", "A001");
        queueSectionPages(*h.app);
        ASSERT_EQ(h.app->taskTable.size(), 42u);
        const fs::path saveDir = fs::path(h.app->taskTable[0].saveDir).parent_path();
        EXPECT_EQ(saveDir.parent_path().parent_path(), h.programDirectory);
        EXPECT_TRUE(fs::is_directory(saveDir));
        // The list keeps the name as the site sent it.
        EXPECT_EQ(h.ui.cell(ListId::sectionList, 0, 3), name);
    }
    EXPECT_FALSE(fs::exists("/etc/1"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "x"));
}

TEST(PageBatch, TilePrefixMustBeAPathOnTheSite) {
    // The sample site's own prefix of page A001, so the queued tiles exist
    // and no task drops out while the test looks.
    const std::string sitePrefix = site::tilePrefix(site::SiteSection{"A", "A", 1, 12}, 1);
    struct Case {
        std::string prefix;
        bool queued;
    };
    for (const Case& c : {Case{sitePrefix, true}, Case{"http://127.0.0.2" + sitePrefix, false},
                          Case{"127.0.0.2" + sitePrefix, false}}) {
        SCOPED_TRACE(c.prefix);
        test::RawHttpServer server(
            {{test::rawResponse("HTTP/1.1 200 OK", "", "var nextPagePreloadImageURL = \"" + c.prefix + "\";\n")}});
        AppHarness h;
        queuePageTiles(*h.app, server.origin() + "/page", "S", "1");
        EXPECT_EQ(h.app->taskTable.size(), c.queued ? 42u : 0u);
        EXPECT_EQ(fs::exists(h.programDirectory / "S" / "1"), c.queued);
        if (c.queued) {
            EXPECT_EQ(h.app->taskTable[0].url, h.site.origin() + c.prefix + "01.png");
        } else {
            EXPECT_EQ(h.ui.statusText(), gbk("获取下载信息失败！"));
        }
    }
}

}  // namespace
}  // namespace pagiro
