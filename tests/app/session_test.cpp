#include "app/session.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

Session sample() {
    Session session;
    session.sections.push_back(SessionSection{"/papers/要闻", "要闻", {1, 2, 3}});
    SessionPage page{PageKey{"/papers/要闻", 2}, "要闻", {}};
    page.tiles.push_back(SessionTile{0, 0, "http://site/tiles/A002_01.png", TaskState::paused, 100, 4000, {}});
    page.tiles.push_back(SessionTile{5, 6, "http://site/tiles/A002_42.png", TaskState::failed, 0, -1,
                                     Failure{Cause::httpStatus, "404"}});
    page.tiles.push_back(SessionTile{1, 2, "http://site/tiles/A002_10.png", TaskState::finished, 3000, 3000, {}});
    session.pages.push_back(page);
    return session;
}

TEST(Session, ComesBackAsWritten) {
    EXPECT_EQ(parseSession(formatSession(sample())), sample());
    EXPECT_EQ(parseSession(formatSession(Session{})), Session{});
}

// A truncated, damaged or foreign file is refused as a whole, never half read.
TEST(Session, AnythingButAWholeSessionIsRefused) {
    const std::string whole = formatSession(sample());
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string cases[] = {
        "",
        "garbage\x01\x02\n",
        whole.substr(0, whole.size() / 2),
        whole.substr(0, whole.size() - 1),
        replaced("pagiro-session\t1", "pagiro-session\t2"),
        replaced("/papers/要闻\t要闻\t1,2,3", "relative/要闻\t要闻\t1,2,3"),
        replaced("1,2,3", "1,2,2"),
        replaced("\t5\t6\t", "\t6\t6\t"),
        replaced("\t1\t2\t", "\t5\t6\t"),  // two tiles in one place
        replaced("failed", "running"),
        replaced("httpStatus", "teapot"),
        replaced("\t100\t4000", "\t-5\t4000"),
        whole + "tile\t0\t1\thttp://x\tpaused\t0\t-1\t\t\textra\n",
        "pagiro-session\t1\ntile\t0\t0\thttp://x\tpaused\t0\t-1\t\t\n",  // a tile before any page
    };
    for (const std::string& text : cases) EXPECT_EQ(parseSession(text), std::nullopt) << text;
}

}  // namespace
}  // namespace pagiro
