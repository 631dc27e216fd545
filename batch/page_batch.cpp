#include "batch/page_batch.h"

#include <string>
#include <string_view>

#include "batch/directory_name.h"
#include "batch/file_system.h"
#include "batch/make_dir_tree.h"
#include "downloads/progress.h"
#include "downloads/task_table.h"
#include "regex/regex_matcher.h"
#include "web/charset.h"
#include "web/http_fetch.h"

namespace pagiro {
namespace {

// Group 1: the site path that every tile address of the page begins with.
constexpr std::string_view tilePrefixPattern = "nextPagePreloadImageURL = \"(.+)\"";
static_assert(tilePrefixPattern.size() == 32);

// A page is a grid of 7 columns and 6 rows of tiles, numbered row by row.
constexpr int tileColumns = 7;
constexpr int tilesPerPage = 42;
constexpr int pauseBeforeSelectionMs = 2000;
constexpr int pauseAfterPageMs = 1000;

// Columns of the section list.
constexpr int gcodeColumn = 2;
constexpr int gnameColumn = 3;
constexpr int gstartColumn = 4;
constexpr int gendColumn = 5;

struct Messages {
    Text readingTasks = utf8TextToGbk("正在读取任务信息...");
    Text addingTasks = utf8TextToGbk("正在添加批量任务...需时较长 请勿在此界面进行其他操作！");
    Text noDownloadInfo = utf8TextToGbk("获取下载信息失败！");
    Text batchDone = utf8TextToGbk("批量任务添加完成！");
};

const Messages& messages() {
    static const Messages texts;
    return texts;
}

// Decimal, with one "0" in front below 10.
Text twoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

// The section name comes from the site: it names exactly one directory
// directly below the program's, whatever it holds.
Text sectionDirectory(AppState& app, const Text& sectionName) {
    return app.ui.programDirectory() + pathSeparator + safeDirectoryName(sectionName);
}

int pageNumber(const Text& cell) { return toInteger(right(cell, 2)); }

}  // namespace

void queueSectionPages(AppState& app) {
    Ui& ui = app.ui;
    const Messages& text = messages();
    ui.setCurrentPage(downloadPage);
    ui.processEvents();
    ui.setStatusText(0, text.readingTasks);
    ui.sleepMs(pauseBeforeSelectionMs);

    const int row = ui.selectedRow(ListId::sectionList);
    if (row == -1) return;
    const int firstPage = pageNumber(ui.cellText(ListId::sectionList, row, gstartColumn));
    const int lastPage = pageNumber(ui.cellText(ListId::sectionList, row, gendColumn));
    const Text pageCode = ui.cellText(ListId::sectionList, row, gcodeColumn) + "0";
    const Text sectionName = ui.cellText(ListId::sectionList, row, gnameColumn);

    Text sectionPath = sectionDirectory(app, sectionName);
    makeDirTree(sectionPath);
    startCompletionWatch(app);
    for (int page = firstPage; page <= lastPage; ++page) {
        const Text pageUrl = app.siteOrigin + "/cgi-bin/viewnews/viewnews.cgi?pub=" + app.currentPub +
                             "&date=" + app.currentPubDate + "&page1=" + pageCode + twoDigits(page) +
                             "&full=d&do=view";
        queuePageTiles(app, pageUrl, sectionName, std::to_string(page));
        ui.processEvents();
        ui.sleepMs(pauseAfterPageMs);
    }
    ui.setStatusText(0, text.batchDone);
}

void queuePageTiles(AppState& app, const Text& pageUrl, const Text& sectionName, const Text& pageText) {
    Ui& ui = app.ui;
    const Messages& text = messages();
    ui.setStatusText(0, text.addingTasks);

    RegexMatcher matcher;
    matcher.execute(Text(tilePrefixPattern), fetchPageAsText(app.web, pageUrl));
    const Text tilePrefix = matcher.subMatchText(1, 1);
    // Only a path on the site: anything else would send the tile requests to
    // another host.
    if (left(tilePrefix, 1) != "/") {
        ui.setStatusText(0, text.noDownloadInfo);
        return;
    }

    const Text pageDirectory = sectionDirectory(app, sectionName) + pathSeparator + pageText;
    Text created = pageDirectory;
    makeDirTree(created);
    const Text saveDir = pageDirectory + pathSeparator;
    for (int tile = 1; tile <= tilesPerPage; ++tile) {
        const int tileRow = (tile - 1) / tileColumns;
        const int tileColumn = (tile - 1) - tileColumns * tileRow;
        const Text fileName = std::to_string(tileRow) + "-" + std::to_string(tileColumn) + ".png";
        addDownloadTask(app, app.siteOrigin + tilePrefix + twoDigits(tile) + ".png", saveDir, fileName);
        ui.processEvents();
    }
}

}  // namespace pagiro
