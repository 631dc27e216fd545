// The session's cookie store, and cookies the caller keeps instead.

#include <gtest/gtest.h>

#include <thread>

#include "support/raw_http_server.h"
#include "web/http_fetch.h"

namespace pagiro {
namespace {

using test::RawHttpServer;
using test::rawResponse;

bool sendsCookie(const std::string& request, std::string_view line) {
    return request.find("\r\nCookie: " + std::string(line) + "\r\n") != std::string::npos;
}

TEST(FetchCookies, SessionStoreCarriesCookiesFromOneFetchToTheNext) {
    RawHttpServer server({{rawResponse("HTTP/1.1 302 Found", "Set-Cookie: sid=7; path=/\r\nLocation: /b\r\n", "")},
                          {rawResponse("HTTP/1.1 200 OK", "", "ok")}});
    WebSession session;
    fetchPageAsText(session, server.origin() + "/a");  // the cookie comes with a redirect that is followed
    fetchPageAsText(session, server.origin() + "/c");
    WebSession otherSession;
    fetchPageAsText(otherSession, server.origin() + "/d");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(sendsCookie(requests[1], "sid=7")) << requests[1];
    EXPECT_TRUE(sendsCookie(requests[2], "sid=7")) << requests[2];
    EXPECT_EQ(requests[3].find("Cookie:"), std::string::npos) << requests[3];
}

TEST(FetchCookies, SuppliedCookiesAreMergedAndTheStoreIsLeftAlone) {
    RawHttpServer server({{rawResponse("HTTP/1.1 200 OK", "Set-Cookie: sid=7; path=/\r\n", "")},
                          {rawResponse("HTTP/1.1 200 OK", "Set-Cookie: x=2; path=/\r\nSet-Cookie: y=3; path=/\r\n", "")},
                          {rawResponse("HTTP/1.1 200 OK", "", "")}});
    WebSession session;
    fetchPageAsText(session, server.origin() + "/");  // the store now holds sid=7

    FetchArguments arguments{.url = server.origin() + "/", .cookies = "x=1; z=9"};
    fetchPageText(session, arguments);
    EXPECT_EQ(arguments.cookies, "x=2; y=3; z=9");
    EXPECT_EQ(arguments.newCookies, "x=2;y=3");  // spaces removed by the merge

    fetchPageAsText(session, server.origin() + "/");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Not used: only the caller's cookies went out.
    EXPECT_TRUE(sendsCookie(requests[1], "x=1; z=9")) << requests[1];
    EXPECT_EQ(requests[1].find("sid=7"), std::string::npos) << requests[1];
    // Not filled: the next fetch with the store sends what it had, nothing more.
    EXPECT_TRUE(sendsCookie(requests[2], "sid=7")) << requests[2];
}

TEST(FetchCookies, OneSessionServesFetchesOnSeveralThreads) {
    RawHttpServer server({{rawResponse("HTTP/1.1 200 OK", "Set-Cookie: n=1; path=/\r\n", "ok")}});
    WebSession session;
    auto fetchSome = [&] {
        for (int i = 0; i < 10; ++i) EXPECT_EQ(fetchPageAsText(session, server.origin() + "/"), "ok");
    };
    {
        std::jthread first(fetchSome);
        std::jthread second(fetchSome);
    }
    EXPECT_EQ(server.requests().size(), 20u);
}

}  // namespace
}  // namespace pagiro
