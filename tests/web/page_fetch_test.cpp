// What a page fetch makes of an answer: the body as UTF-8 by its declared
// charset, redirects within the origin only, and every failure with its cause.

#include <gtest/gtest.h>

#include <utility>

#include "base/failure.h"
#include "fetch_and_wait.h"
#include "support/raw_http_server.h"

namespace pagiro {
namespace {

using test::fetchAndWait;
using test::policyOn;
using test::RawHttpServer;
using test::rawResponse;

constexpr std::string_view zhongwen = "\xE4\xB8\xAD\xE6\x96\x87";      // 中文
constexpr std::string_view zhongwenGbk = "\xD6\xD0\xCE\xC4";

TEST(PageFetch, BodyArrivesAsUtf8ByItsDeclaredCharset) {
    struct Case {
        std::string headerLines;
        std::string body;
        std::string text;
    };
    const std::string gbk(zhongwenGbk);
    const std::string meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">";
    const Case cases[] = {
        {"Content-Type: text/html; charset=GBK\r\n", gbk, std::string(zhongwen)},
        {"Content-Type: text/html\r\n", meta + gbk, meta + std::string(zhongwen)},
        {"", "\xEF\xBB\xBF" + std::string(zhongwen), std::string(zhongwen)},
        {"Content-Type: application/javascript\r\n", std::string(zhongwen), std::string(zhongwen)},
    };
    for (const auto& c : cases) {
        RawHttpServer server({{rawResponse("HTTP/1.1 200 OK", c.headerLines, c.body)}});
        PageFetcher fetcher(policyOn(server.origin()));
        const std::optional<FetchResult> result = fetchAndWait(fetcher, server.origin() + "/page");
        ASSERT_TRUE(result) << c.headerLines;
        EXPECT_EQ(result->failure, std::nullopt) << c.headerLines;
        EXPECT_EQ(result->text, c.text) << c.headerLines;
        EXPECT_EQ(result->url, server.origin() + "/page");
    }
}

std::string moved(std::string_view location) {
    return rawResponse("HTTP/1.1 302 Found", "Location: " + std::string(location) + "\r\n", "moved");
}

TEST(PageFetch, RedirectWithinTheOriginIsFollowed) {
    RawHttpServer server({{moved("/final?x=1")}, {rawResponse("HTTP/1.1 200 OK", "", "final")}});
    PageFetcher fetcher(policyOn(server.origin()));
    const std::optional<FetchResult> result = fetchAndWait(fetcher, server.origin() + "/start");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->failure, std::nullopt);
    EXPECT_EQ(result->text, "final");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[1].starts_with("GET /final?x=1 HTTP/1.1\r\n")) << server.requests()[1];
}

TEST(PageFetch, RedirectOffTheOriginIsRefusedBeforeItsRequestGoesOut) {
    RawHttpServer elsewhere({{rawResponse("HTTP/1.1 200 OK", "", "elsewhere")}});
    // Another port of the same host, and a host no one could even look up:
    // refused for being off the origin, before any look-up.
    for (const std::string& target : {elsewhere.origin() + "/x", std::string("http://pagiro-elsewhere.invalid/x")}) {
        RawHttpServer site({{moved(target)}});
        PageFetcher fetcher(policyOn(site.origin()));
        const std::optional<FetchResult> result = fetchAndWait(fetcher, site.origin() + "/start");
        ASSERT_TRUE(result) << target;
        EXPECT_EQ(result->failure, (Failure{Cause::offSite, target}));
        EXPECT_EQ(result->text, "");
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(PageFetch, EndlessRedirectsStopAtTheBound) {
    RawHttpServer server({{moved("/again")}});
    PageFetcher fetcher(policyOn(server.origin(), RequestPolicy{.maxRedirects = 3}));
    const std::optional<FetchResult> result = fetchAndWait(fetcher, server.origin() + "/start");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->failure);
    EXPECT_EQ(result->failure->cause, Cause::network);
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST(PageFetch, FailuresKeepTheirCause) {
    RawHttpServer notFound({{rawResponse("HTTP/1.1 404 Not Found", "Content-Type: text/html\r\n", "<h1>gone</h1>")}});
    const test::RefusingPort refusing;
    const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port());
    RawHttpServer hangsUp({test::RawReply{}});

    {
        PageFetcher fetcher(policyOn(notFound.origin()));
        const std::optional<FetchResult> result = fetchAndWait(fetcher, notFound.origin() + "/x");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->failure, (Failure{Cause::httpStatus, "404"}));
        EXPECT_EQ(describe(*result->failure), "HTTP 404");
        EXPECT_EQ(result->text, "");
    }
    const std::pair<std::string, Cause> sites[] = {{closed, Cause::cannotConnect}, {hangsUp.origin(), Cause::network}};
    for (const auto& [site, cause] : sites) {
        PageFetcher fetcher(policyOn(site));
        const std::optional<FetchResult> result = fetchAndWait(fetcher, site + "/x");
        ASSERT_TRUE(result) << site;
        ASSERT_TRUE(result->failure) << site;
        EXPECT_EQ(result->failure->cause, cause) << site;
        EXPECT_FALSE(result->failure->detail.empty()) << site;
    }
}

TEST(PageFetch, AddressOffTheOriginFailsAtOnceThroughTheCallback) {
    RawHttpServer server({{rawResponse("HTTP/1.1 200 OK", "", "ok")}});
    PageFetcher fetcher(policyOn(server.origin()));
    const std::string offSite = "http://127.0.0.1:" + std::to_string(server.port() + 1) + "/?" + server.origin();
    struct Case {
        std::string url;
        Failure failure;
    };
    const Case cases[] = {
        {offSite, {Cause::offSite, offSite}},
        {"127.0.0.1/no-scheme", {Cause::badAddress, "127.0.0.1/no-scheme"}},
    };
    for (const auto& c : cases) {
        const std::optional<FetchResult> result = fetchAndWait(fetcher, c.url);
        ASSERT_TRUE(result) << c.url;
        EXPECT_EQ(result->failure, c.failure);
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace pagiro
