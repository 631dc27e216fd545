// What a page fetch makes of the answer: body, header block, location,
// cookies and the charset rule.

#include <gtest/gtest.h>

#include "support/gbk.h"
#include "support/raw_http_server.h"
#include "web/http_fetch.h"

namespace pagiro {
namespace {

using test::RawHttpServer;
using test::rawResponse;

TEST(FetchResponse, BodyDeclaringUtf8BecomesSystemText) {
    struct Case {
        std::size_t markerAt;  // 1-based byte where the body's marker starts; 0 for none
        Text marker;
        Text headerLines;
        bool converted;
    };
    const Case cases[] = {
        {499, "utf-8", "", true},
        {500, "utf-8", "", false},
        {1, "UTF-8", "", false},  // the body's marker matches exact case only
        {0, "", "Content-Type: text/html; charset=UTF-8\r\n", true},  // the headers' in any case
        {0, "", "Content-Type: text/html; charset=gbk\r\n", false},
    };
    const std::string text = "中文";
    WebSession session;
    for (const auto& c : cases) {
        std::string body;
        if (c.markerAt > 0) body = std::string(c.markerAt - 1, 'x') + c.marker;
        body += text;
        RawHttpServer server({{rawResponse("HTTP/1.1 200 OK", c.headerLines, body)}});
        const Text expected = c.converted ? body.substr(0, body.size() - text.size()) + test::gbk(text) : body;
        EXPECT_EQ(fetchPageAsText(session, server.origin() + "/"), expected) << c.markerAt << c.headerLines;
    }
}

TEST(FetchResponse, HeaderBlockGivesLocationAndNewCookies) {
    WebSession session;
    const Text lines = "Content-Location: /a\r\nlocation: /b\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n";
    RawHttpServer server({{rawResponse("HTTP/1.1 200 OK", lines, "ok")}});
    FetchArguments arguments{.url = server.origin() + "/", .location = "before"};
    EXPECT_EQ(fetchPageText(session, arguments), "ok");
    EXPECT_EQ(arguments.responseHeaders,
              "HTTP/1.1 200 OK\r\n" + lines + "Content-Length: 2\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(arguments.location, "/a");  // exact case, anywhere in the line
    EXPECT_EQ(arguments.newCookies, "a=1; ");  // a Set-Cookie without ";" gives an empty piece
}

TEST(FetchResponse, WithoutLocationTheHeaderBlockStandsInOnlyForAnEmptyOne) {
    WebSession session;
    RawHttpServer server({{"HTTP/1.1 200 OK\nServer: lf-only\n\nok"}});
    FetchArguments empty{.url = server.origin() + "/"};
    EXPECT_EQ(fetchPageText(session, empty), "ok");
    // Line ends come back as CRLF whatever the server used.
    EXPECT_EQ(empty.responseHeaders, "HTTP/1.1 200 OK\r\nServer: lf-only\r\n\r\n");
    EXPECT_EQ(empty.location, empty.responseHeaders);

    FetchArguments given{.url = server.origin() + "/", .location = "kept"};
    fetchPageText(session, given);
    EXPECT_EQ(given.location, "kept");
}

TEST(FetchResponse, HeaderBlockOver4999BytesReadsAsSpacesAndTheBodyStays) {
    const Text statusLine = "HTTP/1.1 200 OK";
    const Text body = "body utf-8";
    // The block's size without the padding value.
    const std::size_t fixed = rawResponse(statusLine, "Pad: \r\nContent-Location: /x\r\n", body).size() - body.size();
    WebSession session;
    for (const std::size_t size : {std::size_t{4999}, std::size_t{5000}}) {
        const Text lines = "Pad: " + Text(size - fixed, 'p') + "\r\nContent-Location: /x\r\n";
        RawHttpServer server({{rawResponse(statusLine, lines, body)}});
        FetchArguments arguments{.url = server.origin() + "/"};
        EXPECT_EQ(fetchPageText(session, arguments), body);
        if (size == 4999) {
            EXPECT_EQ(arguments.responseHeaders.size(), 4999u);
            EXPECT_EQ(arguments.location, "/x");
        } else {
            EXPECT_EQ(arguments.responseHeaders, Text(5000, ' '));
            EXPECT_EQ(arguments.location, Text(5000, ' '));
        }
    }
}

TEST(FetchResponse, TextStopsAtTheFirstZeroByteAndChunksAreJoined) {
    WebSession session;
    using namespace std::string_literals;
    RawHttpServer server({{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                           "2\r\nab\r\n3\r\n\0cd\r\n0\r\n\r\n"s}});
    FetchArguments arguments{.url = server.origin() + "/"};
    EXPECT_EQ(fetchPageBytes(session, arguments), (Bytes{'a', 'b', 0, 'c', 'd'}));
    EXPECT_EQ(fetchPageText(session, server.origin() + "/"), "ab");
}

TEST(FetchResponse, FollowedRedirectGivesTheFinalAnswer) {
    WebSession session;
    RawHttpServer server({{rawResponse("HTTP/1.1 302 Found", "Location: /final\r\n", "moved")},
                          {rawResponse("HTTP/1.1 200 OK", "", "final")}});
    FetchArguments arguments{.url = server.origin() + "/start"};
    EXPECT_EQ(fetchPageText(session, arguments), "final");
    EXPECT_TRUE(arguments.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << arguments.responseHeaders;
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[1].starts_with("GET /final HTTP/1.1\r\n"));
}

TEST(FetchResponse, NoRedirectKeepsTheRedirectAnswer) {
    WebSession session;
    RawHttpServer server({{rawResponse("HTTP/1.1 302 Found", "Location: /final\r\n", "moved")}});
    FetchArguments arguments{.url = server.origin() + "/start", .noRedirect = true};
    EXPECT_EQ(fetchPageText(session, arguments), "moved");
    EXPECT_EQ(arguments.location, "/final");
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace pagiro
