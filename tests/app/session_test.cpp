/*
 * Tests that a Session written by formatSession and read back by parseSession is equal to the one
 * written, its save folder, held batches, sections and pages with their tiles included. It also
 * checks that a version 1 file written without batch lines still reads. It also checks that every
 * truncated, altered or foreign text gives nullopt rather than part of a session. Each refused
 * case is the whole written sample with one change.
 */
#include "app/session.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

// The second batch's section name holds a percent sign, a tab, a slash and dots, and its count is
// 0; in a tab-separated format the name must survive the round trip. The tiles come in three
// states, one with a failure and -1, and are not listed in position order.
Session sample() {
    Session session;
    session.saveFolder = "/papers";
    Section section{"g1", "A", "要闻", "A001", "A004", "_blank", "main"};
    session.batches.push_back(SessionBatch{"http://site.example:8377", Batch{Edition{"tsn", "20261212"}, section, 3}});
    section.code = "B";
    section.name = "国际 %\t/..";
    session.batches.push_back(SessionBatch{"https://site.example", Batch{Edition{"tsn", "20261212"}, section, 0}});
    const Edition edition{"tsn", "20261212"};
    session.sections.push_back(SessionSection{"/papers/要闻", "要闻", {1, 2, 3}, edition, "A"});
    SessionPage page{PageKey{"/papers/要闻", 2}, "要闻", {}, edition, "A", "/tiles/A002_"};
    page.tiles.push_back(SessionTile{0, 0, "http://site/tiles/A002_01.png", TaskState::paused, 100, 4000, {}});
    page.tiles.push_back(SessionTile{5, 6, "http://site/tiles/A002_42.png", TaskState::failed, 0, -1,
                                     Failure{Cause::httpStatus, "404"}});
    page.tiles.push_back(SessionTile{1, 2, "http://site/tiles/A002_10.png", TaskState::finished, 3000, 3000, {}});
    session.pages.push_back(page);
    return session;
}

TEST(Session, ComesBackAsWritten) {
    // An empty Session must round-trip as well.
    EXPECT_EQ(parseSession(formatSession(sample()).value()), sample());
    EXPECT_EQ(parseSession(formatSession(Session{}).value()), Session{});
    // Held batches alone are something to keep.
    Session batchesOnly;
    batchesOnly.batches = sample().batches;
    // A session holding only batches is not empty, so it is still written and read back.
    EXPECT_FALSE(batchesOnly.empty());
    EXPECT_EQ(parseSession(formatSession(batchesOnly).value()), batchesOnly);
}

// Written before batches were kept: read as it was, with none held.
TEST(Session, AFileWithoutBatchesStillReads) {
    // A version 1 header, and section and page lines with fewer fields than the current writer
    // puts out.
    const std::string old =
        "pagiro-session\t1\n"
        "section\t/papers/要闻\t要闻\t1,2,3\n"
        "page\t/papers/要闻\t2\t要闻\n"
        "tile\t0\t0\thttp://site/tiles/A002_01.png\tpaused\t100\t4000\t\t\n";
    const std::optional<Session> session = parseSession(old);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->batches.empty());
    ASSERT_EQ(session->sections.size(), 1u);
    EXPECT_EQ(session->sections[0].pages, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(session->pages.size(), 1u);
    EXPECT_EQ(session->pages[0].tiles.size(), 1u);
}

// A truncated, damaged or foreign file is refused as a whole, never half read.
TEST(Session, AnythingButAWholeSessionIsRefused) {
    const std::string whole = formatSession(sample()).value();
    // Each case replaces the first occurrence of from in the whole text.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The written header carries version 2, and version 3 is refused. Cases include a cut at any
    // length, duplicate page numbers or tile places, unknown state or cause names, negative or
    // non-numeric counts, extra fields, relative folders, a site address with a path, a scheme in
    // capitals or no scheme, reversed page ranges, and lines out of order.
    const std::string cases[] = {
        "",
        "garbage\x01\x02\n",
        whole.substr(0, whole.size() / 2),
        whole.substr(0, whole.size() - 1),
        replaced("pagiro-session\t2", "pagiro-session\t3"),
        replaced("folder\t/papers\n", ""),                      // a session names its save folder
        replaced("folder\t/papers\n", "folder\tpapers\n"),
        replaced("\t/tiles/A002_\n", "\n"),                      // a page names its tile address
        replaced("/papers/要闻\t要闻\t1,2,3", "relative/要闻\t要闻\t1,2,3"),
        replaced("1,2,3", "1,2,2"),
        replaced("\t5\t6\t", "\t6\t6\t"),
        replaced("\t1\t2\t", "\t5\t6\t"),  // two tiles in one place
        replaced("failed", "running"),
        replaced("httpStatus", "teapot"),
        replaced("\t100\t4000", "\t-5\t4000"),
        whole + "tile\t0\t1\thttp://x\tpaused\t0\t-1\t\t\textra\n",
        "pagiro-session\t1\ntile\t0\t0\thttp://x\tpaused\t0\t-1\t\t\n",  // a tile before any page
        // Batches: the site, the pages, the page reached, the line's place.
        replaced("http://site.example:8377", "site.example:8377"),
        replaced("http://site.example:8377", "http://site.example:8377/path"),
        replaced("http://site.example:8377", "HTTP://Site.example:8377"),
        replaced("\tA001\tA004\t", "\tA001\tfront\t"),
        replaced("\tA001\tA004\t", "\tA004\tA001\t"),
        replaced("\ttsn\t20261212\tg1", "\t\t20261212\tg1"),
        replaced("\tmain\t3\n", "\tmain\t-1\n"),
        replaced("\tmain\t3\n", "\tmain\t3x\n"),
        replaced("\tmain\t3\n", "\tmain\n"),
        replaced("\tmain\t3\n", "\tmain\t3\textra\n"),
        whole + "batch\thttp://site.example\ttsn\t20261212\tg1\tA\t要闻\tA001\tA004\t\t\t0\n",  // after the pages
    };
    // Each case must give nullopt, never a partly filled session.
    for (const std::string& text : cases) EXPECT_EQ(parseSession(text), std::nullopt) << text;
}

}  // namespace
}  // namespace pagiro
