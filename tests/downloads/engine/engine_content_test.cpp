// What a finished body must be before it gets the target name, and how long
// the engine waits when the site asks it to.

#include <ctime>
#include <functional>

#include "downloads/engine/image_check.h"
#include "downloads/engine/retry_after.h"
#include "support/raw_http_server.h"
#include "tests/downloads/engine/engine_fixture.h"

namespace pagiro::test {
namespace {

using Kind = EngineEventKind;
using std::chrono::milliseconds;

// pngDefect returns nothing for a whole PNG and a text otherwise, which is printed on failure.
// Each case breaks one thing in the 2000-byte test body.
TEST(EngineImageCheck, TellsAWholePngFromWhatIsNot) {
    const std::string png = engineTestBody(2000, 1);
    // Copies the body with one byte replaced. Offsets follow the PNG layout: 8 signature bytes,
    // IHDR's length at 8 to 11, its type at 12 to 15, width at 16 to 19, bit depth at 24,
    // compression at 26 and interlace at 28.
    auto withByte = [&](std::size_t at, char value) {
        std::string changed = png;
        changed[at] = value;
        return changed;
    };
    struct Case {
        const char* name;
        std::string body;
        bool whole;
    };
    const Case cases[] = {
        {"a whole PNG", png, true},
        {"empty", "", false},
        {"an error page", "<html><body>503 Service Unavailable</body></html>", false},
        {"cut in the middle", png.substr(0, 1000), false},
        {"cut inside the end chunk", png.substr(0, png.size() - 3), false},
        {"bytes after the end chunk", png + "trailing", false},
        {"the signature only", png.substr(0, 8), false},
        {"IHDR of another length", withByte(11, 12), false},
        {"no IHDR", withByte(12, 'X'), false},
        {"zero width", [&] { std::string b = png; b.replace(16, 4, std::string(4, '\0')); return b; }(), false},
        {"RGB at 4 bits", withByte(24, 4), false},
        {"unknown compression", withByte(26, 1), false},
        {"unknown interlace", withByte(28, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> defect = pngDefect(c.body);
        EXPECT_EQ(!defect.has_value(), c.whole) << defect.value_or("");
    }
}

// parseRetryAfter takes delta seconds as given, with surrounding spaces allowed. An HTTP date
// becomes its distance from now, floored at 0. A number too large saturates at seconds::max.
// Anything else, including empty, negative or suffixed text, gives nullopt.
TEST(EngineRetryAfter, ReadsSecondsAndDates) {
    const std::time_t now = 1'765'000'000;  // Sat, 06 Dec 2025 05:46:40 GMT
    struct Case {
        const char* text;
        std::optional<std::chrono::seconds> wait;
    };
    const Case cases[] = {
        {"5", std::chrono::seconds(5)},
        {" 120 ", std::chrono::seconds(120)},
        {"0", std::chrono::seconds(0)},
        {"Sat, 06 Dec 2025 05:47:10 GMT", std::chrono::seconds(30)},
        {"Sat, 06 Dec 2025 05:40:00 GMT", std::chrono::seconds(0)},   // past: no wait
        {"99999999999999999999999", std::chrono::seconds::max()},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"5s", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRetryAfter(c.text, now), c.wait);
    }
}

class EngineContent : public EngineFixture {};

// An answer of 200 that is not a whole image is a failed attempt, retried
// from 0, and never gets the tile's name.
TEST_F(EngineContent, BodyThatIsNotAWholeImageIsRetriedAndNeverRenamed) {
    const std::string png = engineTestBody(30000, 2);
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"an error page", "<html><body>Service busy, try later</body></html>"},
        {"a PNG cut off under a matching length", png.substr(0, 20000)},
        {"empty", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/bad" + std::to_string(n++) + ".png";
        FaultFile file;
        file.body = c.body;
        server.add(path, file);
        // Each bad body is served with status 200, so only the content check can reject it.
        const EngineEvent last = runToEnd(path, path.substr(1));
        EXPECT_EQ(last.kind, Kind::failed);
        EXPECT_EQ(last.failure.value_or(Failure{Cause::cancelled, {}}).cause, Cause::notAnImage);
        // Four requests mean the first try plus three retries, the count a short body gets. None
        // carries a range, because a rejected body is discarded and the retry starts from 0.
        EXPECT_EQ(server.requests(path).size(), 4u);   // retried like a short body
        for (const SeenRequest& request : server.requests(path)) EXPECT_EQ(request.range, "");
        const std::filesystem::path target = dir.file(path.substr(1));
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(tmpOf(target)));
    }

    // An error page once, then the tile: the tile lands whole.
    const std::string errorPage = "<html>busy</html>";
    // A raw server that answers in order: an HTML page with 200 first, then the PNG, so the second
    // attempt is the one that succeeds.
    RawHttpServer flaky({RawReply{rawResponse("HTTP/1.1 200 OK", "Content-Type: text/html\r\n", errorPage)},
                         RawReply{rawResponse("HTTP/1.1 200 OK", "Content-Type: image/png\r\n", png)}});
    const DownloadId id = engine->start(requestFor(flaky.origin() + "/t.png", dir.file("t.png")));
    const EngineEvent last = endOf(id);
    EXPECT_EQ(last.kind, Kind::finished);
    const std::vector<EngineEvent> events = log.eventsOf(id);
    ASSERT_FALSE(events.empty());
    // sizeKnown still comes first, because the error page's 200 announced a size before its body
    // was judged.
    EXPECT_EQ(events.front().kind, Kind::sizeKnown);
    const auto retry = std::find_if(events.begin(), events.end(), [](const EngineEvent& e) { return e.kind == Kind::retrying; });
    ASSERT_NE(retry, events.end());
    EXPECT_EQ(retry->failure.value_or(Failure{Cause::cancelled, {}}).cause, Cause::notAnImage);
    EXPECT_TRUE(readWholeFile(dir.file("t.png")) == png);
}

// Retry-After on 503 and 429 sets the wait, up to a bound; the retrying event
// says the site asked for it.
TEST_F(EngineContent, RetryWaitsAsLongAsTheSiteAsks) {
    EngineOptions options = fastRetries();
    // Caps any wait the site asks for at 1.5 s.
    options.maxSiteWait = milliseconds(1500);
    makeEngine(options);
    const std::string png = engineTestBody(5000, 3);
    // A date in whole seconds, made as the request goes out: three seconds
    // ahead, it still asks for more than the bound a second later.
    const auto inThreeSeconds = [] {
        char date[64] = {};
        const std::time_t later = std::time(nullptr) + 3;
        std::tm parts{};
        ::gmtime_r(&later, &parts);
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &parts);
        return std::string(date);
    };
    struct Case {
        const char* name;
        std::string status;
        std::function<std::string()> retryAfter;
        milliseconds least;
        milliseconds most;
        bool siteAsked;
    };
    // A header of "1" gives exactly 1 s. A date three seconds ahead, read up to a second later,
    // falls between 1 s and the cap. "3600" is cut to the 1.5 s cap. Without the header, the
    // engine's own delay applies, expected here at 20 ms.
    const Case cases[] = {
        {"503, seconds", "503 Service Unavailable", [] { return std::string("1"); }, milliseconds(1000), milliseconds(1000), true},
        {"429, a date", "429 Too Many Requests", inThreeSeconds, milliseconds(1000), milliseconds(1500), true},
        {"503, longer than the bound", "503 Service Unavailable", [] { return std::string("3600"); }, milliseconds(1500), milliseconds(1500), true},
        {"503 without it", "503 Service Unavailable", [] { return std::string(); }, milliseconds(20), milliseconds(20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header is built just before the request goes out, so the date case counts from now.
        const std::string retryAfter = c.retryAfter();
        const std::string lines = retryAfter.empty() ? "" : "Retry-After: " + retryAfter + "\r\n";
        RawHttpServer server({RawReply{rawResponse("HTTP/1.1 " + c.status, lines, "busy")},
                              RawReply{rawResponse("HTTP/1.1 200 OK", "", png)}});
        const auto began = std::chrono::steady_clock::now();
        const DownloadId id = engine->start(requestFor(server.origin() + "/w.png", dir.file(std::string(c.name) + ".png")));
        const EngineEvent last = endOf(id);
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(last.kind, Kind::finished);
        const std::vector<EngineEvent> events = log.eventsOf(id);
        ASSERT_FALSE(events.empty());
        // The retrying event must come first, since a 503 or 429 announces no size.
        const EngineEvent& retrying = events.front();
        ASSERT_EQ(retrying.kind, Kind::retrying);
        // The failure's text is the first three characters of the status line, for example "503".
        EXPECT_EQ(retrying.failure, (Failure{Cause::httpStatus, c.status.substr(0, 3)}));
        EXPECT_EQ(retrying.siteAskedToWait, c.siteAsked);
        EXPECT_GE(retrying.wait, c.least);
        EXPECT_LE(retrying.wait, c.most);
        // The whole run must take at least the announced wait, which shows the engine really
        // waited before retrying.
        EXPECT_GE(took, retrying.wait);
    }
}

}  // namespace
}  // namespace pagiro::test
