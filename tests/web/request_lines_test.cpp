// What goes on the wire, byte for byte: the browser-like request a page fetch
// sends, and the same lines on a bare handle set up the engine's way.

#include <gtest/gtest.h>

#include "fetch_and_wait.h"
#include "support/raw_http_server.h"
#include "web/curl_options.h"

namespace pagiro {
namespace {

using test::RawHttpServer;
using test::rawResponse;

std::string hostLine(const RawHttpServer& server) {
    return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
}

const std::string browserTail =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n";

TEST(RequestLines, PageFetchSendsTheBrowserBlockAndKeepsItsCookies) {
    RawHttpServer server({{rawResponse("HTTP/1.1 200 OK", "Set-Cookie: sid=42; path=/\r\n", "ok")},
                          {rawResponse("HTTP/1.1 200 OK", "", "again")}});
    PageFetcher fetcher(test::policyOn(server.origin()));
    const std::string url = server.origin() + "/cgi-bin/view.cgi?pub=tsn";
    const std::string next = server.origin() + "/js/./sect/a.js";

    EXPECT_EQ(test::fetchAndWait(fetcher, url)->text, "ok");
    EXPECT_EQ(test::fetchAndWait(fetcher, next)->text, "again");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "GET /cgi-bin/view.cgi?pub=tsn HTTP/1.1\r\n" + hostLine(server) +
                               "User-Agent: " + browserUserAgent + "\r\nReferer: " + url + "\r\n" + browserTail);
    // The path goes out as written; the cookie the first answer set comes back.
    EXPECT_EQ(requests[1], "GET /js/./sect/a.js HTTP/1.1\r\n" + hostLine(server) + "User-Agent: " +
                               browserUserAgent + "\r\nReferer: " + next + "\r\nCookie: sid=42\r\n" + browserTail);
}

std::size_t discard(char*, std::size_t, std::size_t count, void*) { return count; }

TEST(RequestLines, AHandleSetUpTheEngineWayAddsItsOwnLinesAfterTheBrowsers) {
    RawHttpServer server({{rawResponse("HTTP/1.1 200 OK", "", "tile")}});
    const CurlGlobal global;
    const CurlEasy easy{curl_easy_init()};
    RedirectGuard guard;
    RequestPolicy policy;
    policy.origin = test::originOf(server.origin());
    applyRequestPolicy(easy.get(), policy, Fetched::file, guard);
    CurlList lines = requestLines();
    lines.reset(curl_slist_append(lines.release(), "If-Range: \"v1\""));
    const std::string url = server.origin() + "/tiles/a.png";
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, lines.get());
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_RANGE, "10-");
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &discard);

    const CURLcode result = curl_easy_perform(easy.get());
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);

    EXPECT_EQ(transferFailure(result, status, guard), std::nullopt);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "GET /tiles/a.png HTTP/1.1\r\n" + hostLine(server) +
                                        "Range: bytes=10-\r\nUser-Agent: " + browserUserAgent +
                                        "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\nIf-Range: \"v1\"\r\n\r\n");
}

}  // namespace
}  // namespace pagiro
