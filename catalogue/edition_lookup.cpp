#include "catalogue/edition_lookup.h"

#include <string>
#include <string_view>

#include "regex/regex_matcher.h"
#include "web/charset.h"
#include "web/http_fetch.h"
#include "web/http_response_headers.h"

namespace pagiro {
namespace {

// Group 1 is the publication code, group 2 the date.
constexpr std::string_view editionPattern = "pub=(.+)&.+pubdate=(.+?\\d)&";
static_assert(editionPattern.size() == 27);

// One section object of the script, one key per line with the script's
// 12-space indent; group k holds the value of the k-th key.
constexpr std::string_view sectionPattern =
    "\"grpi\":\"(.+)\","
    "\n            \"gcode\":\"(.+)\","
    "\n            \"gname\":\"(.+)\","
    "\n            \"gstart\":\"(.+)\","
    "\n            \"gend\":\"(.+)\","
    "\n            \"gtarget\":\"(.+)\","
    "\n            \"gmain\":\"(.+)\",";
static_assert(sectionPattern.size() == 184);

constexpr int sectionColumns = 7;
constexpr int blinkPauseMs = 300;

struct Messages {
    Text badAddress = utf8TextToGbk("网址输入有误或不支持！");
    Text badAddressTitle = utf8TextToGbk("友情提示o(^▽^)o");
    Text fetchingPage = utf8TextToGbk("正在获取网页信息...");
    Text fetchFailed = utf8TextToGbk("获取出错！");
    Text readingList = utf8TextToGbk("正在读取list...");
    Text readListFailed = utf8TextToGbk("读取list出错！");
    Text listDone = utf8TextToGbk("获取列表完成！");
};

const Messages& messages() {
    static const Messages texts;
    return texts;
}

// The script is UTF-8. The fetch already converts a body that declares UTF-8
// (in its headers or near its start); converting such a script a second time
// would turn every Chinese section name into question marks, and sections
// whose names collapse alike would share one directory.
Text fetchSectionScript(AppState& app, const Text& url) {
    FetchArguments arguments{.url = url};
    const Text script = fetchPageText(app.web, arguments);
    if (declaresUtf8(bytesFromText(script), arguments.responseHeaders)) return script;
    return utf8TextToGbk(script);
}

}  // namespace

void onFetchListClicked(AppState& app) {
    Ui& ui = app.ui;
    const Messages& text = messages();
    const Text address = ui.editText();
    if (find(address, app.siteOrigin + "/", 1, true) == -1) {
        ui.messageBox(text.badAddress, messageBoxInformation, text.badAddressTitle);
        return;
    }
    ui.setStatusText(0, text.fetchingPage);
    ui.deleteAllRows(ListId::sectionList);

    RegexMatcher matcher;
    matcher.execute(Text(editionPattern), fetchPageAsText(app.web, address));
    app.currentPub = matcher.subMatchText(1, 1);
    app.currentPubDate = matcher.subMatchText(1, 2);
    if (app.currentPub.empty() || app.currentPubDate.empty()) {
        ui.setStatusText(0, text.fetchFailed);
        return;
    }
    readSectionScript(app, app.siteOrigin + "/js/sect/" + app.currentPub + "sect_" + app.currentPubDate + ".js");
}

void readSectionScript(AppState& app, const Text& url) {
    Ui& ui = app.ui;
    const Messages& text = messages();
    ui.setStatusText(0, text.readingList);

    RegexMatcher matcher;
    matcher.execute(Text(sectionPattern), fetchSectionScript(app, url));
    const int sections = matcher.matchCount();
    if (sections == 0) {
        ui.setStatusText(0, text.readListFailed);
        return;
    }
    for (int i = 1; i <= sections; ++i) {
        ui.processEvents();
        const int row = ui.insertRow(ListId::sectionList, std::to_string(i));
        for (int k = 1; k <= sectionColumns; ++k) {
            ui.setCellText(ListId::sectionList, row, k, matcher.subMatchText(i, k));
        }
        ui.processEvents();
    }
    // The status blinks three times and stays on the final text.
    for (int blink = 0; blink < 3; ++blink) {
        ui.setStatusText(0, {});
        ui.sleepMs(blinkPauseMs);
        ui.setStatusText(0, text.listDone);
        if (blink < 2) ui.sleepMs(blinkPauseMs);
    }
}

}  // namespace pagiro
