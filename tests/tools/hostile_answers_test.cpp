// The answers the sample site gives on purpose to test a client's limits:
// late, dripping, endless, huge, off-site.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/plain_client.h"
#include "tools/sample-site/sample_site.h"
#include "batch/page_plan.h"

namespace pagiro::site {
namespace {

using namespace std::chrono_literals;
using test::fetch;
using test::Fetched;
using test::FetchOptions;

// Takes the options by value, so callers can pass a temporary, and turns off request logging.
SiteOptions quiet(SiteOptions options) {
    options.logRequests = false;
    options.threads = 4;
    return options;
}

std::string asString(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Polls every 2 ms until the condition holds, returning false once the deadline, 5 s by default,
// has passed.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 5s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Every path, the missing one included, must wait out the 150 ms before its first byte, so the
// latency holds for error answers too.
TEST(HostileAnswersTest, LatencyHoldsBackTheFirstByteOfEveryAnswer) {
    SiteOptions options;
    options.latencyMs = 150;
    const SampleSite site(quiet(options));
    const SiteSection& section = site.sections().front();
    test::PlainClient client;
    for (const std::string& path : {viewerPath(), sectionScriptPath(), pageDocumentPath(section, 1),
                                    tilePath(section, 1, 1), std::string("/missing")}) {
        const Fetched answer = client.get(site.url(path));
        EXPECT_EQ(answer.code, CURLE_OK) << path;
        EXPECT_GE(answer.firstByte, 150ms) << path;
    }
}

TEST(HostileAnswersTest, DrippedViewerAndScriptComeOneByteAtATime) {
    SiteOptions options;
    options.sections = 1;
    options.dripViewerMs = 40;
    const SampleSite site(quiet(options));

    for (const std::string& path : {viewerPath(), sectionScriptPath()}) {
        FetchOptions impatient;
        // Long enough for the first byte however loaded the machine (three
        // copies of the suite side by side held it back past 1 s once), far
        // too short for the whole text.
        impatient.timeout = 3s;
        const Fetched cut = fetch(site.url(path), impatient);
        // The 3 s timeout cuts the answer while it still drips, yet the status 200 and a
        // Content-Length have already arrived, so the site announces the length before sending
        // slowly.
        EXPECT_EQ(cut.code, CURLE_OPERATION_TIMEDOUT) << path;
        EXPECT_EQ(cut.status, 200) << path;
        EXPECT_FALSE(cut.header("Content-Length").empty()) << path;
        EXPECT_GE(cut.body.size(), 1u) << path;
        EXPECT_LE(cut.body.size(), 80u) << path;  // 3 s at one byte per 40 ms
    }
    // Page documents and tiles come at full speed.
    const SiteSection& section = site.sections().front();
    for (const std::string& path : {pageDocumentPath(section, 1), tilePath(section, 1, 1)}) {
        FetchOptions patient;
        patient.timeout = 5s;
        EXPECT_EQ(fetch(site.url(path), patient).code, CURLE_OK) << path;
    }
}

TEST(HostileAnswersTest, DrippedScriptArrivesWholeInTheEnd) {
    SiteOptions plain;
    plain.sections = 1;
    const SampleSite reference(quiet(plain));
    const std::string expected = fetch(reference.url(sectionScriptPath())).body;

    SiteOptions options = plain;
    options.dripViewerMs = 1;
    const SampleSite site(quiet(options));
    const Fetched dripped = fetch(site.url(sectionScriptPath()));
    EXPECT_EQ(dripped.code, CURLE_OK);
    EXPECT_EQ(dripped.body, expected);
    // At 1 ms a byte, the whole script must match the undripped site's copy and take at least one
    // millisecond per byte; a 5,000-byte script takes at least 5 s.
    EXPECT_GE(dripped.total, std::chrono::milliseconds(expected.size()));
}

TEST(HostileAnswersTest, EndlessTileKeepsSendingWithoutALength) {
    SiteOptions options;
    options.endlessTiles = {"A001_02"};
    const SampleSite site(quiet(options));
    const SiteSection& section = site.sections().front();

    FetchOptions options1Mb;
    // Just over 1 MiB, after which the client ends the transfer itself, which curl reports as a
    // write error. With neither length nor chunked encoding, only a closed connection could end
    // this body.
    options1Mb.hangUpAfter = 1024 * 1024 + 1;
    options1Mb.timeout = 20s;
    const Fetched endless = fetch(site.url(tilePath(section, 1, 2)), options1Mb);
    EXPECT_EQ(endless.code, CURLE_WRITE_ERROR);  // the client hung up, not the site
    EXPECT_EQ(endless.status, 200);
    EXPECT_GT(endless.received, 1024u * 1024);
    EXPECT_FALSE(endless.hasHeader("Content-Length"));
    EXPECT_FALSE(endless.hasHeader("Transfer-Encoding"));
    const std::string png = asString(site.tileBytes("A001", 2));
    // The endless body begins with the tile's real PNG bytes before it runs on.
    EXPECT_EQ(endless.body.substr(0, png.size()), png);

    // Only A001_02 is listed, so tile 3 of the same page comes whole and ends normally.
    const Fetched neighbour = fetch(site.url(tilePath(section, 1, 3)));
    EXPECT_EQ(neighbour.code, CURLE_OK);
    EXPECT_EQ(neighbour.body, asString(site.tileBytes("A001", 3)));
}

TEST(HostileAnswersTest, HugePageIsPaddedToItsSizeAndStillNamesItsTiles) {
    const SampleSite reference(quiet({}));
    SiteOptions options;
    options.hugePageMb = 3;
    const SampleSite site(quiet(options));
    const SiteSection& section = site.sections().front();
    const std::string plain = fetch(reference.url(pageDocumentPath(section, 9))).body;

    FetchOptions compressed;
    compressed.headers = {"Accept-Encoding: gzip"};
    const Fetched page = fetch(site.url(pageDocumentPath(section, 9)), compressed);
    EXPECT_EQ(page.code, CURLE_OK);
    // With gzip asked for, the body received is exactly 3 MiB, matches its Content-Length, and
    // still yields the page's tile prefix.
    ASSERT_EQ(page.body.size(), 3u * 1024 * 1024);
    EXPECT_EQ(page.header("Content-Length"), std::to_string(3 * 1024 * 1024));
    EXPECT_EQ(parseTilePrefix(page.body).value_or(""), tilePrefix(section, 9));

    // The padding is one comment of x lines; without it the document is the plain one.
    const std::size_t open = page.body.find("<!--\n");
    const std::size_t close = page.body.find("-->\n", open);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // open + 5 skips "<!--\n" and close + 4 skips "-->\n"; cutting out the comment must leave
    // exactly the reference site's document.
    const std::string inside = page.body.substr(open + 5, close - open - 5);
    EXPECT_EQ(inside.find_first_not_of("x\n"), std::string::npos);
    EXPECT_EQ(page.body.substr(0, open) + page.body.substr(close + 4), plain);

    // The viewer page and the script are not padded.
    EXPECT_EQ(fetch(site.url(viewerPath())).body, fetch(reference.url(viewerPath())).body);
}

TEST(HostileAnswersTest, RedirectedTilesPointToTheSamePathOffSite) {
    SiteOptions options;
    options.redirectTilesTo = "http://127.0.0.2:9/";
    const SampleSite site(quiet(options));
    const SiteSection& section = site.sections().front();
    const Fetched tile = fetch(site.url(tilePath(section, 3, 17)));
    EXPECT_EQ(tile.status, 302);
    EXPECT_EQ(tile.header("Location"), "http://127.0.0.2:9" + tilePath(section, 3, 17));
    EXPECT_EQ(fetch(site.url(pageDocumentPath(section, 3))).status, 200);
}

// A site that waits on purpose still stops at once, whatever its client is doing.
TEST(HostileAnswersTest, StoppingDoesNotWaitForSlowAnswers) {
    struct Case {
        const char* label;
        SiteOptions options;
        std::string path;
    };
    std::vector<Case> cases(3);
    cases[0] = {"latency", {}, tilePath(SiteSection{"A", "", 1, 1}, 1, 1)};
    cases[0].options.latencyMs = 60000;
    cases[1] = {"drip", {}, viewerPath()};
    cases[1].options.dripViewerMs = 60000;
    cases[2] = {"endless", {}, tilePath(SiteSection{"A", "", 1, 1}, 1, 1)};
    cases[2].options.endlessTiles = {"*"};

    for (Case& c : cases) {
        // Held in an optional so reset() can destroy the site mid-test while the time that
        // stopping takes is measured.
        std::optional<SampleSite> site(std::in_place, quiet(c.options));
        const std::string url = site->url(c.path);
        Fetched answer;
        std::thread client([&url, &answer] {
            FetchOptions options;
            options.timeout = 30s;
            options.keepAtMost = 0;
            answer = fetch(url, options);
        });
        // Waits until the site holds the request, so stopping happens while it is delaying,
        // dripping or streaming the answer.
        EXPECT_TRUE(waitUntil([&] { return site->requestCount(c.path) == 1; })) << c.label;
        const auto start = std::chrono::steady_clock::now();
        site.reset();
        // Stopping must finish well under a second of the delays set: 60 s latency, 60 s per byte,
        // or an answer with no end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.label;
        client.join();
        // Any code but a timeout shows the site closed the connection instead of leaving the
        // client to run out its 30 s.
        EXPECT_NE(answer.code, CURLE_OPERATION_TIMEDOUT) << c.label;  // the client was let go
    }
}

}  // namespace
}  // namespace pagiro::site
