#include "catalogue/edition_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pagiro {
namespace {

TEST(EditionParser, PublicationAndDateOfTheViewerPage) {
    struct Case {
        std::string page;
        std::optional<Edition> edition;
    };
    const Case cases[] = {
        {"<a href=\"/cgi-bin/view.cgi?pub=tsn&sect=A&pubdate=20261212&page=1\">First page</a>",
         Edition{"tsn", "20261212"}},
        // Case is ignored, and the match may start on any line.
        {"<html>\n<a href=\"VIEW.CGI?PUB=tsn&SECT=A&PUBDATE=20261212&\">", Edition{"tsn", "20261212"}},
        // Greedy group 1: it runs to the last "&" that still leaves a pubdate behind.
        {"pub=a&b=1&c=2&pubdate=2026&", Edition{"a&b=1", "2026"}},
        // Lazy group 2: up to the first digit followed by "&".
        {"pub=tsn&x&pubdate=2026-03-15&d=1&", Edition{"tsn", "2026-03-15"}},
        {"pub=tsn&sect=A&page=1", std::nullopt},               // no pubdate
        {"pub=tsn&x&pubdate=today&", std::nullopt},            // no digit before the "&"
        {"pub=&pubdate=2026&", std::nullopt},                  // empty publication
        {"pub=tsn&x&\npubdate=20261212&", std::nullopt},       // across a line feed
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const std::optional<Edition> edition = parseEdition(c.page);
        ASSERT_EQ(edition.has_value(), c.edition.has_value());
        if (!edition) continue;
        EXPECT_EQ(edition->publication, c.edition->publication);
        EXPECT_EQ(edition->date, c.edition->date);
    }
}

TEST(EditionParser, ScriptAddressJoinsPublicationAndSectWithoutSeparator) {
    const Origin site{.scheme = "http", .host = "127.0.0.1", .port = 8377};
    EXPECT_EQ(sectionScriptAddress(site, Edition{"tsn", "20261212"}),
              "http://127.0.0.1:8377/js/sect/tsnsect_20261212.js");
}

}  // namespace
}  // namespace pagiro
