// What one download does against a server that answers well, badly or not
// at all: events, retries, the file, the caps and the redirects.

#include <algorithm>

#include "downloads/engine/content_range.h"
#include "support/raw_http_server.h"
#include "tests/downloads/engine/engine_fixture.h"

namespace pagiro::test {
namespace {

using Kind = EngineEventKind;
// With dropFirst set, the retry is expected to ask for the rest from bodySize / 2, so from byte
// 50000, as the checks after the table show.
constexpr std::size_t bodySize = 100000;

// One row of the table: how the served file is changed, the exact sequence of event kinds the
// download must log, the cause carried by its last event, and how many requests the server must
// have seen.
struct ServerCase {
    const char* name;
    // A captureless lambda turned into a function pointer; it is applied to a fresh servedFile
    // before the file is added to the server.
    void (*change)(FaultFile&);
    std::vector<Kind> kinds;
    std::optional<Cause> failure;  // of the last event; nothing: finished
    // Counts every attempt, retries included: "error always" is one request plus three retries, so
    // 4, matching its three retrying events.
    std::size_t requests;
};

// Order matters: each case is served at "/f" plus its position, so the checks after the loop reach
// "dropped mid-body" as /f4, "a range from elsewhere" as /f6, Last-Modified as /f9, no validator
// as /f10 and the weak ETag as /f11.
std::vector<ServerCase> serverCases() {
    return {
        {"good", [](FaultFile&) {}, {Kind::sizeKnown, Kind::finished}, std::nullopt, 1},
        {"missing: not retried", [](FaultFile& f) { f.status = 404; }, {Kind::failed}, Cause::httpStatus, 1},
        {"error then good", [](FaultFile& f) { f.failFirst = 1; },
         {Kind::retrying, Kind::sizeKnown, Kind::finished}, std::nullopt, 2},
        {"error always", [](FaultFile& f) { f.failFirst = 100; f.failStatus = 503; },
         {Kind::retrying, Kind::retrying, Kind::retrying, Kind::failed}, Cause::httpStatus, 4},
        {"dropped mid-body", [](FaultFile& f) { f.dropFirst = 1; },
         {Kind::sizeKnown, Kind::retrying, Kind::finished}, std::nullopt, 2},
        {"dropped, then range ignored", [](FaultFile& f) { f.dropFirst = 1; f.ignoreRange = true; },
         {Kind::sizeKnown, Kind::retrying, Kind::finished}, std::nullopt, 2},
        {"dropped, then a range from elsewhere", [](FaultFile& f) { f.dropFirst = 1; f.rangeFromZero = true; },
         {Kind::sizeKnown, Kind::retrying, Kind::retrying, Kind::finished}, std::nullopt, 3},
        {"short body always", [](FaultFile& f) { f.shortBody = true; },
         {Kind::sizeKnown, Kind::retrying, Kind::retrying, Kind::retrying, Kind::failed}, Cause::shortBody, 4},
        {"no length", [](FaultFile& f) { f.noLength = true; }, {Kind::finished}, std::nullopt, 1},
        {"Last-Modified as the validator",
         [](FaultFile& f) { f.dropFirst = 1; f.etag.clear(); f.lastModified = "Tue, 01 Dec 2026 10:00:00 GMT"; },
         {Kind::sizeKnown, Kind::retrying, Kind::finished}, std::nullopt, 2},
        {"dropped, no validator: from 0 again", [](FaultFile& f) { f.dropFirst = 1; f.etag.clear(); },
         {Kind::sizeKnown, Kind::retrying, Kind::finished}, std::nullopt, 2},
        {"dropped, a weak ETag vouches for no byte: from 0 again", [](FaultFile& f) { f.dropFirst = 1; f.etag = "W/\"v1\""; },
         {Kind::sizeKnown, Kind::retrying, Kind::finished}, std::nullopt, 2},
    };
}

class EngineTransfer : public EngineFixture {};

TEST_F(EngineTransfer, EventsFileAndRetriesFollowTheServer) {
    int n = 0;
    for (const ServerCase& c : serverCases()) {
        SCOPED_TRACE(c.name);
        // A path of its own for each case keeps the server's request lists and the log's events
        // apart between cases.
        const std::string path = "/f" + std::to_string(n++) + ".png";
        FaultFile file = servedFile(bodySize, 7);
        c.change(file);
        // The local file stays in scope so its body and statuses can be compared with what the
        // engine did.
        server.add(path, file);
        const EngineEvent last = runToEnd(path, path.substr(1));
        const std::filesystem::path target = dir.file(path.substr(1));

        EXPECT_EQ(log.kindsOf(last.id), c.kinds);
        // Only sizeKnown events carry the full size here, and every retrying event must say why it
        // retried.
        for (const EngineEvent& event : log.eventsOf(last.id)) {
            if (event.kind == Kind::sizeKnown) {
                EXPECT_EQ(event.bytes, static_cast<std::int64_t>(bodySize));
            }
            if (event.kind == Kind::retrying) {
                EXPECT_TRUE(event.failure.has_value());
            }
        }
        // The request count shows that no attempt was skipped or added beyond the case's retries.
        EXPECT_EQ(server.requests(path).size(), c.requests);
        // A finished download holds the whole body under its final name, and its ".tmp" has been
        // moved away.
        if (!c.failure) {
            EXPECT_EQ(last.bytes, static_cast<std::int64_t>(bodySize));
            EXPECT_TRUE(readWholeFile(target) == file.body);
            EXPECT_FALSE(std::filesystem::exists(tmpOf(target)));
        } else {
            ASSERT_TRUE(last.failure.has_value());
            EXPECT_EQ(last.failure->cause, *c.failure);
            // The detail is the status number as text: "missing" sets status to 404, while "error
            // always" leaves status at 200 and fails with failStatus, so 503 is expected.
            if (*c.failure == Cause::httpStatus) {
                EXPECT_EQ(last.failure->detail, std::to_string(file.status != 200 ? file.status : file.failStatus));
            }
            EXPECT_LT(last.bytes, static_cast<std::int64_t>(bodySize));
            EXPECT_FALSE(std::filesystem::exists(target));
            // The bytes a failed download got stay for a retry; no byte, no file.
            EXPECT_EQ(std::filesystem::exists(tmpOf(target)), last.bytes > 0);
        }
    }
    // A retry goes on where the dropped connection stopped, naming the
    // validator of the bytes it has.
    const std::string half = "bytes=" + std::to_string(bodySize / 2) + "-";
    // /f4: the first request asks for no range; the retry resumes at half the body and names the
    // served ETag in If-Range.
    const std::vector<SeenRequest> dropped = server.requests("/f4.png");
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].range, "");
    EXPECT_EQ(dropped[1].range, half);
    EXPECT_EQ(dropped[1].ifRange, "\"v1\"");
    // /f6 answers the resumed range with bytes from another place, so the engine drops what it had
    // and asks again from 0: three requests.
    const std::vector<SeenRequest> elsewhere = server.requests("/f6.png");
    ASSERT_EQ(elsewhere.size(), 3u);
    EXPECT_EQ(elsewhere[1].range, half);
    EXPECT_EQ(elsewhere[2].range, "");   // the bytes done were dropped
    // With the ETag cleared, the Last-Modified date becomes the If-Range value.
    EXPECT_EQ(server.requests("/f9.png").back().ifRange, "Tue, 01 Dec 2026 10:00:00 GMT");
    // With no validator, or only a weak ETag, the retry cannot trust the bytes it has and asks for
    // no range.
    EXPECT_EQ(server.requests("/f10.png").back().range, "");
    EXPECT_EQ(server.requests("/f11.png").back().range, "");
}

// Two targets the engine cannot write: a folder that does not exist, and a directory sitting where
// the ".tmp" of "folder.png" would go.
TEST_F(EngineTransfer, DiskRefusalsFailWithTheirCauseBeforeARequest) {
    server.add("/a.png", servedFile(3000, 1));
    std::filesystem::create_directory(tmpOf(dir.file("folder.png")));
    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {{"missing folder", "missing-folder/a.png"}, {"a folder as the .tmp", "folder.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineEvent refused = runToEnd("/a.png", c.target);
        EXPECT_EQ(log.kindsOf(refused.id), std::vector<Kind>{Kind::failed});   // not retried
        // value_or avoids throwing on a missing failure; its fallback cause, cancelled, differs
        // from diskError, so the check fails instead.
        EXPECT_EQ(refused.failure.value_or(Failure{Cause::cancelled, {}}).cause, Cause::diskError);
        EXPECT_FALSE(std::filesystem::exists(dir.file(c.target)));
    }
    // Neither refusal sent a request, and the directory in the way is left as it was.
    EXPECT_TRUE(server.requests("/a.png").empty());
    EXPECT_TRUE(std::filesystem::is_directory(tmpOf(dir.file("folder.png"))));
}

// A connection that stalls gives its slot up and goes on from its bytes.
TEST_F(EngineTransfer, SlowAttemptIsRetriedFromTheBytesDone) {
    // A transfer that stays under the policy's low-speed figures of 1000 bytes over one second is
    // cut off as tooSlow.
    RequestPolicy policy = testPolicy();
    policy.lowSpeedBytes = 1000;
    policy.lowSpeedTime = std::chrono::seconds(1);
    makeEngine(fastRetries(), policy);
    FaultFile file = servedFile(50000, 3);
    file.stallAt = 500;   // only an attempt from byte 0 stalls
    server.add("/a.png", file);
    const EngineEvent last = runToEnd("/a.png", "a.png");

    EXPECT_EQ(log.kindsOf(last.id), (std::vector<Kind>{Kind::sizeKnown, Kind::retrying, Kind::finished}));
    const EngineEvent retry = log.eventsOf(last.id)[1];
    // The retry event reports the 500 bytes kept, and the next request starts from them.
    EXPECT_EQ(retry.bytes, 500);
    EXPECT_EQ(retry.failure, (Failure{Cause::tooSlow, {}}));
    EXPECT_EQ(server.requests("/a.png").back().range, "bytes=500-");
    EXPECT_TRUE(readWholeFile(dir.file("a.png")) == file.body);
}

// A body without an end, one announced over the cap, and one longer than its
// announced size: none grows past its limit, none is retried, and none leaves
// a ".tmp" that the next run would fetch in full again.
TEST_F(EngineTransfer, TileIsCappedAndNeverLongerThanAnnounced) {
    // The cap is 1 << 20 = 1,048,576 bytes.
    constexpr std::int64_t cap = 1 << 20;
    RequestPolicy policy = testPolicy();
    policy.maxFileBytes = cap;
    makeEngine(fastRetries(), policy);

    FaultFile endless = servedFile(64 * 1024, 4);
    endless.endless = true;
    server.add("/endless.png", endless);
    // Twice the cap: announced too large, so at most 0 bytes may be kept.
    server.add("/big.png", servedFile(2 * cap, 5));
    // The raw reply announces 100 bytes (0-99/100) but sends 300, so the engine must stop at 100.
    const std::string announced = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100\r\n"
                                  "Connection: close\r\n\r\n" + std::string(300, 'x');
    RawHttpServer longer({RawReply{announced}});

    struct Case {
        const char* name;
        std::string url;
        // Upper bound on the bytes the failed event may report.
        std::int64_t maxTmp;
        std::string servedPath;  // empty: served by the raw server
    };
    const Case cases[] = {
        {"endless", server.url("/endless.png"), cap, "/endless.png"},
        {"over the cap", server.url("/big.png"), 0, "/big.png"},
        {"longer than announced", longer.origin() + "/a.png", 100, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path target = dir.file("capped" + std::to_string(n++) + ".png");
        // Started directly, not through runToEnd, because one URL points at the raw server.
        const DownloadId id = engine->start(requestFor(c.url, target));
        const std::optional<EngineEvent> last = log.waitForEnd(id);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->kind, Kind::failed);
        EXPECT_EQ(last->failure.value_or(Failure{Cause::cancelled, {}}).cause, Cause::tooLarge);
        EXPECT_LE(last->bytes, c.maxTmp);
        EXPECT_FALSE(std::filesystem::exists(tmpOf(target)));
        EXPECT_FALSE(std::filesystem::exists(validatorOf(target)));
        EXPECT_FALSE(std::filesystem::exists(target));
        // The raw server's requests are counted separately after the loop.
        if (!c.servedPath.empty()) {
            EXPECT_EQ(server.requests(c.servedPath).size(), 1u);
        }
    }
    // A single request each: capped bodies are never retried.
    EXPECT_EQ(longer.requests().size(), 1u);
}

TEST_F(EngineTransfer, RedirectsStayOnTheOrigin) {
    EngineFaultServer elsewhere;
    const FaultFile file = servedFile(20000, 6);
    server.add("/a.png", file);
    elsewhere.add("/a.png", file);
    // Each file with a location redirects: "within" to the same server, "off" to another server.
    FaultFile within;
    within.location = server.url("/a.png");
    server.add("/within.png", within);
    FaultFile off;
    off.location = elsewhere.url("/a.png");
    server.add("/off.png", off);

    RequestPolicy policy = testPolicy();
    // The origin is the server's root, so only hops to that server are followed.
    policy.origin = parseOrigin(server.url("/"));
    ASSERT_TRUE(policy.origin.has_value());
    makeEngine(fastRetries(), policy);
    const EngineEvent followed = runToEnd("/within.png", "within.png");
    EXPECT_EQ(followed.kind, Kind::finished);
    EXPECT_TRUE(readWholeFile(dir.file("within.png")) == file.body);

    const EngineEvent refused = runToEnd("/off.png", "off.png");
    EXPECT_EQ(refused.kind, Kind::failed);
    // The failure names the URL of the refused hop.
    EXPECT_EQ(refused.failure, (Failure{Cause::offSite, elsewhere.url("/a.png")}));
    EXPECT_EQ(server.requests("/off.png").size(), 1u);   // not retried
    EXPECT_TRUE(elsewhere.requests("/a.png").empty());   // the hop never went out

    // Without an origin no redirect is followed.
    makeEngine();
    const EngineEvent unfollowed = runToEnd("/within.png", "unfollowed.png");
    EXPECT_EQ(unfollowed.failure, (Failure{Cause::httpStatus, "302"}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("unfollowed.png")));
}

// A field that could not be read is -1: "9-3" (end before start) and "-1-5" lose their range but
// keep the total, "/1x" loses only the total, and a missing total or a unit other than bytes loses
// everything.
TEST(EngineContentRange, ReadsStartEndAndTotal) {
    struct Case {
        const char* text;
        std::int64_t start, end, total;
    };
    const Case cases[] = {
        {"bytes 0-99/100", 0, 99, 100},        {"bytes 50-99/*", 50, 99, -1},
        {"bytes */100", -1, -1, 100},          {"bytes 9-3/100", -1, -1, 100},
        {"bytes 1-2", -1, -1, -1},             {"items 0-9/10", -1, -1, -1},
        {"bytes -1-5/10", -1, -1, 10},         {"bytes 0-99/1x", 0, 99, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ContentRange range = parseContentRange(c.text);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.end, c.end);
        EXPECT_EQ(range.total, c.total);
    }
}

}  // namespace
}  // namespace pagiro::test
