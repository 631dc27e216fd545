// A 301 answer that the transfer did not follow: the fetch repeats the request.

#include <gtest/gtest.h>

#include "support/raw_http_server.h"
#include "web/http_fetch.h"

namespace pagiro {
namespace {

using test::RawHttpServer;
using test::rawResponse;

// A 301 answer with the given Location header and an empty body.
std::string moved(std::string_view location) {
    return rawResponse("HTTP/1.1 301 Moved Permanently", "Location: " + std::string(location) + "\r\n", "");
}

TEST(FetchPermanentRedirect, RepeatsAtTheAddressEachLocationFormGives) {
    struct Case {
        Text location;  // "@" stands for the second server's origin
        bool toSecondServer;
        Text requestLine;
    };
    // A full URL with a path, an origin alone, a relative name and a rooted path.
    const Case cases[] = {
        {"@/new?x=1", true, "GET /new?x=1 HTTP/1.1"},
        {"@", true, "GET /old/page?q=1 HTTP/1.1"},  // scheme and host only: the old path
        {"next", false, "GET /old/next HTTP/1.1"},
        {"/top", false, "GET /top HTTP/1.1"},
    };
    // One session serves every row; each row builds fresh servers, so each request list holds only
    // that row's requests.
    WebSession session;
    for (const auto& c : cases) {
        // The second server is built first so that its origin can go into the Location value the
        // first server sends.
        RawHttpServer second({{rawResponse("HTTP/1.1 200 OK", "", "second")}});
        const Text location = c.location.starts_with("@") ? second.origin() + c.location.substr(1) : c.location;
        // The first server answers the 301 and then 200, for rows whose repeat comes back to it.
        RawHttpServer first({{moved(location)}, {rawResponse("HTTP/1.1 200 OK", "", "first")}});
        const Text url = first.origin() + "/old/page?q=1";
        // With noRedirect the transfer does not follow the 301, so the repeat comes from the fetch
        // itself.
        FetchArguments arguments{.url = url, .noRedirect = true};

        EXPECT_EQ(fetchPageText(session, arguments), c.toSecondServer ? "second" : "first") << c.location;
        // The last request on the server the Location names is the repeated one.
        const auto repeated = c.toSecondServer ? second.requests() : first.requests();
        ASSERT_FALSE(repeated.empty()) << c.location;
        EXPECT_TRUE(repeated.back().starts_with(c.requestLine + "\r\n")) << repeated.back();
        // The block written back by the first request goes again, its Referer included.
        EXPECT_NE(repeated.back().find("\r\nReferer: " + url + "\r\n"), std::string::npos) << repeated.back();
        // What the repeated request found: no Location there, so its header block.
        EXPECT_EQ(arguments.location, arguments.responseHeaders);
    }
}

TEST(FetchPermanentRedirect, RepeatedRequestCarriesTheMergedCookiesToo) {
    RawHttpServer server({{rawResponse("HTTP/1.1 301 Moved Permanently", "Location: /b\r\nSet-Cookie: b=2; path=/\r\n", "")},
                          {rawResponse("HTTP/1.1 200 OK", "", "ok")}});
    WebSession session;
    FetchArguments arguments{.url = server.origin() + "/a", .cookies = "a=1", .noRedirect = true};
    EXPECT_EQ(fetchPageText(session, arguments), "ok");
    // The cookie set by the 301 is merged in front of the caller's a=1.
    EXPECT_EQ(arguments.cookies, "b=2; a=1");
    ASSERT_EQ(server.requests().size(), 2u);
    // The repeated request carries two Cookie lines: a=1 from the header block written back by the
    // first request, then the merged list.
    EXPECT_TRUE(server.requests()[1].ends_with("\r\nCookie: a=1\r\nCookie: b=2; a=1\r\n\r\n")) << server.requests()[1];
}

TEST(FetchPermanentRedirect, EndlessRepetitionStopsAtTheBoundWithTheFailureResult) {
    // Every request is answered with the same 301 to /again, so the fetch stops only at its bound.
    RawHttpServer server({{moved("/again")}});
    WebSession session;
    FetchArguments arguments{.url = server.origin() + "/start", .noRedirect = true};
    EXPECT_EQ(fetchPageBytes(session, arguments), Bytes{});
    // One first request plus maxPermanentRedirectRepetitions repeats.
    EXPECT_EQ(server.requests().size(), 1u + maxPermanentRedirectRepetitions);
    // location keeps the Location value of the last 301.
    EXPECT_EQ(arguments.location, "/again");
}

}  // namespace
}  // namespace pagiro
