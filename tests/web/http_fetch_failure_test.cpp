// Fetches that get no proper answer: the empty result, and the outputs a
// request that could not be sent leaves.

#include <gtest/gtest.h>

#include <chrono>

#include "support/raw_http_server.h"
#include "web/http_fetch.h"

namespace pagiro {
namespace {

using namespace std::chrono_literals;
using test::RawHttpServer;
using test::RawReply;

// What a failed send leaves in responseHeaders and location: 5000 spaces, which the checks below
// compare against.
const Text spaces(5000, ' ');

// The outputs of a request that went out and got nothing back.
void expectNothingArrived(WebSession& session, std::string_view url) {
    // Preset cookies and a stale newCookies show what the fetch rewrites: the cookies stay as
    // given, since there was nothing to merge in, and newCookies is cleared.
    FetchArguments arguments{.url = Text(url), .cookies = "b=2; a=1", .newCookies = "stale"};
    // A text fetch with a preset location, to check that a fetch with no answer leaves the
    // location untouched.
    FetchArguments keepsLocation{.url = Text(url), .location = "kept"};
    EXPECT_EQ(fetchPageBytes(session, arguments), Bytes{});
    EXPECT_EQ(fetchPageText(session, keepsLocation), "");

    EXPECT_EQ(arguments.responseHeaders, spaces);
    EXPECT_EQ(arguments.location, spaces);
    EXPECT_EQ(arguments.newCookies, "");
    EXPECT_EQ(arguments.cookies, "b=2; a=1");  // still merged
    // The Referer block naming the request URL is written back even though no answer came.
    EXPECT_TRUE(arguments.headers.starts_with("Referer: " + Text(url))) << arguments.headers;
    EXPECT_EQ(keepsLocation.location, "kept");
}

TEST(FetchFailure, UnreachableHostLeavesTheOutputsOfAFailedSend) {
    WebSession session;
    const test::RefusingPort port;
    // Nothing accepts connections on this port, so the send itself fails.
    expectNothingArrived(session, "http://127.0.0.1:" + std::to_string(port.port()) + "/x");
}

TEST(FetchFailure, ConnectionClosedWithoutAnAnswer) {
    WebSession session;
    // A default reply: the server takes the connection and closes it without answering.
    RawHttpServer server({RawReply{}});
    expectNothingArrived(session, server.origin() + "/x");
}

TEST(FetchFailure, SilentServerIsGivenUpAfterTheReceiveTimeout) {
    // A short receive timeout, so the silent server is given up quickly; the 10 s bound below only
    // leaves room for slow machines.
    WebSession session(WebTimeouts{.connect = 5s, .receive = 200ms});
    RawHttpServer server({RawReply{.thenSilent = true}});
    FetchArguments arguments{.url = server.origin() + "/x"};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetchPageText(session, arguments), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(arguments.responseHeaders, spaces);
}

TEST(FetchFailure, BodyCutShortKeepsWhatArrived) {
    WebSession session(WebTimeouts{.connect = 5s, .receive = 200ms});
    // The header promises 100 body bytes, but only the 7 of "partial" come before silence. The
    // fetch ends on the receive timeout and returns those bytes, and the headers stay exactly as
    // received.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    RawHttpServer server({RawReply{.bytes = head + "partial", .thenSilent = true}});
    FetchArguments arguments{.url = server.origin() + "/x"};
    EXPECT_EQ(fetchPageText(session, arguments), "partial");
    EXPECT_EQ(arguments.responseHeaders, head);
}

TEST(FetchFailure, AddressThatCannotBeOpenedWritesNoArgument) {
    WebSession session;
    // A space in the path, an empty host, and a line break inside the host: none of these
    // addresses can be opened.
    for (const Text url : {"http://127.0.0.1:1/a b", "http:///x", "http://host\r\nX: y/"}) {
        FetchArguments arguments{
            .url = url, .method = 1, .postText = "p", .location = "l", .responseHeaders = "r"};
        EXPECT_EQ(fetchPageText(session, arguments), "") << url;
        EXPECT_EQ(arguments.headers, "") << url;
        EXPECT_EQ(arguments.postBytes, Bytes{}) << url;
        EXPECT_EQ(arguments.location, "l") << url;
        EXPECT_EQ(arguments.responseHeaders, "r") << url;
    }
}

}  // namespace
}  // namespace pagiro
