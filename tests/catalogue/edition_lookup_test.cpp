/*
 * These tests drive the edition lookup through a harness with a fake interface and a sample site.
 * onFetchListClicked checks the typed address against the site origin, reads the edition from the
 * viewer page, then fills the section list from the section script. readSectionScript can also be
 * called alone. The fake interface records status texts, message boxes, pauses and event handling,
 * so the tests check the visible sequence as well as the final state.
 */
#include "catalogue/edition_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "support/app_harness.h"
#include "support/gbk.h"
#include "support/raw_http_server.h"

namespace pagiro {
namespace {

using test::AppHarness;
using test::FakeOp;
using test::gbk;

// The sample site's viewer page for publication "tsn", an address that passes the origin check.
Text viewerAddress(const AppHarness& h) { return h.site.url("/cgi-bin/view.cgi?pub=tsn"); }

// Every pause length, in the order they were requested.
std::vector<int> sleeps(const test::FakeUi& ui) {
    std::vector<int> lengths;
    for (const auto& call : ui.calls(FakeOp::sleepMs)) lengths.push_back(call.number);
    return lengths;
}

TEST(EditionLookup, AddressMustHoldTheSiteOrigin) {
    AppHarness h;
    const Text origin = h.site.origin();
    struct Case {
        Text address;
        bool passes;
    };
    // The origin is matched without regard to case and may appear anywhere in the text, but only
    // with the "/" after it. Another host with the same port is refused.
    const Case cases[] = {
        {viewerAddress(h), true},
        {"HTTP://127.0.0.1:" + std::to_string(h.site.port()) + "/CGI-BIN/VIEW.CGI?PUB=TSN", true},
        {"see " + viewerAddress(h), true},
        {origin, false},  // the origin alone, without the "/" after it
        {"http://127.0.0.2:" + std::to_string(h.site.port()) + "/cgi-bin/view.cgi?pub=tsn", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Calls are cleared so each case counts only its own calls.
        h.ui.clearCalls();
        h.ui.setEditText(c.address);
        // A marker value shows whether the lookup went on past the address check.
        h.app->currentPub = "before";
        onFetchListClicked(*h.app);
        const auto boxes = h.ui.calls(FakeOp::messageBox);
        if (c.passes) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_NE(h.app->currentPub, "before");
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, gbk("网址输入有误或不支持！"));
            EXPECT_EQ(boxes[0].title, gbk("友情提示o(^▽^)o"));
            // The title's byte length is checked as well as its text, so its encoding is pinned
            // down.
            EXPECT_EQ(boxes[0].title.size(), 16u);
            EXPECT_EQ(boxes[0].number, 64);
            // Nothing else happens: no status text, no list change, no fetch.
            EXPECT_EQ(h.ui.calls().size(), 1u);
            EXPECT_EQ(h.app->currentPub, "before");
        }
    }
}

TEST(EditionLookup, ListsEverySectionOfTheEdition) {
    site::SiteOptions options;
    // Eleven sections give a list long enough to show the row numbering and the event count.
    options.sections = 11;
    AppHarness h(options);
    h.ui.setEditText(viewerAddress(h));
    onFetchListClicked(*h.app);

    EXPECT_EQ(h.app->currentPub, "tsn");
    EXPECT_EQ(h.app->currentPubDate, "20261212");
    const auto& rows = h.ui.rows(ListId::sectionList);
    ASSERT_EQ(rows.size(), 11u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const site::SiteSection& section = h.site.sections()[i];
        SCOPED_TRACE(section.code);
        // The first cell is the 1-based row number; on the sample site grpi happens to match it.
        EXPECT_EQ(rows[i].cells[0], std::to_string(i + 1));
        EXPECT_EQ(rows[i].cells[1], std::to_string(i + 1));  // grpi
        EXPECT_EQ(rows[i].cells[2], section.code);
        EXPECT_EQ(rows[i].cells[3], gbk(section.name));
        // Only the last two characters of each page code are compared, as numbers.
        EXPECT_EQ(toInteger(right(rows[i].cells[4], 2)), section.firstPage);
        EXPECT_EQ(toInteger(right(rows[i].cells[5], 2)), section.lastPage);
    }
    // The status blinks, one 300 ms pause at a time, and stays on the final text.
    const Text done = gbk("获取列表完成！");
    // Six status settings have five 300 ms pauses between them.
    EXPECT_EQ(sleeps(h.ui), (std::vector<int>(5, 300)));
    const std::vector<Text> blink = {"", done, "", done, "", done};
    const auto& history = h.ui.statusHistory();
    // At least the two progress texts must come before the six blink texts.
    ASSERT_GE(history.size(), blink.size() + 2);
    EXPECT_EQ(history[0], gbk("正在获取网页信息..."));
    EXPECT_EQ(history[1], gbk("正在读取list..."));
    EXPECT_EQ(std::vector<Text>(history.end() - 6, history.end()), blink);
    // Events are handled around every row while the list fills.
    EXPECT_EQ(h.ui.calls(FakeOp::processEvents).size(), 22u);
}

TEST(EditionLookup, FailuresLeaveTheListEmptyWithTheirStatus) {
    AppHarness h;
    // A first lookup fills the list, so the failing ones must clear it.
    h.ui.setEditText(viewerAddress(h));
    onFetchListClicked(*h.app);
    ASSERT_GT(h.ui.rows(ListId::sectionList).size(), 0u);

    // An address on the site whose page has no "pubdate=".
    h.ui.setEditText(h.site.url("/cgi-bin/missing"));
    onFetchListClicked(*h.app);
    EXPECT_EQ(h.ui.statusText(), gbk("获取出错！"));
    EXPECT_TRUE(h.ui.rows(ListId::sectionList).empty());
    // A page with no edition clears both values as well as the list.
    EXPECT_EQ(h.app->currentPub, "");
    EXPECT_EQ(h.app->currentPubDate, "");

    // A script that does not exist: the edition values stay.
    h.app->currentPub = "tsn";
    // The script is read directly, with the publication preset, so only that step can fail here.
    readSectionScript(*h.app, h.site.url("/js/sect/nonesect_1.js"));
    EXPECT_EQ(h.ui.statusText(), gbk("读取list出错！"));
    EXPECT_TRUE(h.ui.rows(ListId::sectionList).empty());
    EXPECT_EQ(h.app->currentPub, "tsn");
}

TEST(EditionLookup, ScriptDeclaredAsUtf8IsConvertedOnce) {
    const std::string script =
        "var s = [\n{\"grpi\":\"1\",\n"
        "            \"gcode\":\"A\",\n"
        "            \"gname\":\"要闻\",\n"
        "            \"gstart\":\"A001\",\n"
        "            \"gend\":\"A004\",\n"
        "            \"gtarget\":\"_self\",\n"
        "            \"gmain\":\"1\",\n}];\n";
    struct Case {
        std::string contentType;
        Text expectedName;
    };
    // Whether or not the header declares UTF-8, the stored name is the same GBK text, so it is not
    // converted twice.
    for (const Case& c : {Case{"application/javascript", gbk("要闻")},
                          Case{"application/javascript; charset=UTF-8", gbk("要闻")}}) {
        SCOPED_TRACE(c.contentType);
        // The raw server answers with exactly this response, header included.
        test::RawHttpServer server({{test::rawResponse("HTTP/1.1 200 OK", "Content-Type: " + c.contentType + "\r\n",
                                                       script)}});
        AppHarness h;
        readSectionScript(*h.app, server.origin() + "/js/sect/tsnsect_1.js");
        ASSERT_EQ(h.ui.rows(ListId::sectionList).size(), 1u);
        EXPECT_EQ(h.ui.cell(ListId::sectionList, 0, 3), c.expectedName);
        // Column 7 holds gmain from the script.
        EXPECT_EQ(h.ui.cell(ListId::sectionList, 0, 7), "1");
    }
}

}  // namespace
}  // namespace pagiro
