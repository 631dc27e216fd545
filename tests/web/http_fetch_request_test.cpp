// What a page fetch puts on the wire, byte for byte.

#include <gtest/gtest.h>

#include "support/raw_http_server.h"
#include "web/http_fetch.h"
#include "web/http_request_headers.h"

namespace pagiro {
namespace {

using test::RawHttpServer;
using test::rawResponse;

const std::string okReply = rawResponse("HTTP/1.1 200 OK", "", "ok");

std::string hostLine(const RawHttpServer& server) {
    return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
}

TEST(FetchRequest, UrlAloneSendsTheDefaultBlockAndNothingElse) {
    WebSession session;
    RawHttpServer server({{okReply}});
    const Text url = server.origin() + "/cgi-bin/view.cgi?pub=tsn";

    EXPECT_EQ(fetchPageAsText(session, url), "ok");

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "GET /cgi-bin/view.cgi?pub=tsn HTTP/1.1\r\n" + hostLine(server) +
                                        "User-Agent: " + Text(defaultUserAgent) + "\r\nReferer: " + url +
                                        "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\n\r\n");
}

TEST(FetchRequest, CallerLinesGoOutAsComposed) {
    struct Case {
        Text callerHeaders;
        Text agentLine;  // what libcurl writes after Host for the agent
        Text composed;   // the block sent after it, also handed back in headers
    };
    const Text tail = "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
    const Text defaultAgentLine = "User-Agent: " + Text(defaultUserAgent) + "\r\n";
    WebSession session;
    RawHttpServer server({{okReply}});
    const Text url = server.origin() + "/";
    const Case cases[] = {
        // The caller's agent line stands in for the default one.
        {"User-Agent: X", "", "User-Agent: X\r\nReferer: " + url + tail},
        // The probes match exact case, so a lower-case accept line gets a second one.
        {"accept: text/html", defaultAgentLine, "accept: text/html\r\nReferer: " + url + tail},
        // "Accept:" inside another line satisfies the probe; libcurl adds no Accept line of its own either.
        {"My-Accept: a", defaultAgentLine,
         "My-Accept: a\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
        // No User-Agent line, but the block names one: its value becomes the agent.
        {"X-User-Agent: Y", "User-Agent: Y\r\n", "X-User-Agent: Y\r\nReferer: " + url + tail},
        // Lines already there are not added again, and a line with no value is still sent.
        {"Referer: r\r\nAccept: a\r\nAccept-Language: l\r\nContent-Type: c\r\nEmpty:", defaultAgentLine,
         "Referer: r\r\nAccept: a\r\nAccept-Language: l\r\nContent-Type: c\r\nEmpty:"},
    };
    for (const auto& c : cases) {
        FetchArguments arguments{.url = url, .headers = c.callerHeaders};
        EXPECT_EQ(fetchPageText(session, arguments), "ok");
        EXPECT_EQ(server.requests().back(), "GET / HTTP/1.1\r\n" + hostLine(server) + c.agentLine + c.composed + "\r\n\r\n")
            << c.callerHeaders;
        EXPECT_EQ(arguments.headers, c.composed);
    }
}

TEST(FetchRequest, AnyNonzeroMethodSendsTheBody) {
    struct Case {
        int method;
        Text postText;
        Bytes postBytes;
        Text requestLine, body;
    };
    const Case cases[] = {
        {1, "a=1&b=2", {}, "POST / HTTP/1.1", "a=1&b=2"},
        {2, "q=1", {}, "GET / HTTP/1.1", "q=1"},                  // a body with GET
        {1, "ignored", {'x', 0, 'y'}, "POST / HTTP/1.1", {"x\0y", 3}},  // the bytes win over the text
        {1, "", {}, "POST / HTTP/1.1", ""},
    };
    WebSession session;
    RawHttpServer server({{okReply}});
    for (const auto& c : cases) {
        FetchArguments arguments{
            .url = server.origin() + "/", .method = c.method, .postText = c.postText, .postBytes = c.postBytes};
        EXPECT_EQ(fetchPageText(session, arguments), "ok");
        EXPECT_EQ(server.requests().back(),
                  c.requestLine + "\r\n" + hostLine(server) + "User-Agent: " + Text(defaultUserAgent) +
                      "\r\n" + arguments.headers + "\r\nContent-Length: " + std::to_string(c.body.size()) +
                      "\r\n\r\n" + c.body);
        EXPECT_EQ(arguments.postBytes, bytesFromText(c.body)) << c.postText;
    }
}

TEST(FetchRequest, SuppliedCookiesAreAppendedEvenBesideTheCallersLine) {
    WebSession session;
    RawHttpServer server({{okReply}});
    FetchArguments arguments{.url = server.origin() + "/", .cookies = "a=1; b=2", .headers = "Cookie: c=3"};
    fetchPageText(session, arguments);
    EXPECT_TRUE(server.requests()[0].ends_with(
        "\r\nCookie: c=3\r\nReferer: " + arguments.url +
        "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Cookie: a=1; b=2\r\n\r\n"))
        << server.requests()[0];
}

TEST(FetchRequest, PlainHttpGoesThroughTheGivenProxy) {
    WebSession session;
    RawHttpServer proxy({{okReply}});
    const Text url = "http://pagiro.invalid:8080/page?x=1";
    FetchArguments arguments{.url = url, .proxy = "127.0.0.1:" + std::to_string(proxy.port())};
    EXPECT_EQ(fetchPageText(session, arguments), "ok");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0], "GET " + url + " HTTP/1.1\r\nHost: pagiro.invalid:8080\r\nUser-Agent: " +
                                       Text(defaultUserAgent) + "\r\n" + arguments.headers + "\r\n\r\n");
}

}  // namespace
}  // namespace pagiro
