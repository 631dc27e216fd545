#include "tools/sample-site/sample_site.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "regex/regex_matcher.h"
#include "support/gbk.h"
#include "support/section_script.h"
#include "tools/sample-site/command_line.h"
#include "web/text.h"

namespace pagiro::site {
namespace {

const Text editionPattern = "pub=(.+)&.+pubdate=(.+?\\d)&";
const Text tilePrefixPattern = "nextPagePreloadImageURL = \"(.+)\"";

SiteOptions quiet(SiteOptions options = {}) {
    options.logRequests = false;
    options.threads = 4;
    return options;
}

// One site and a client for it; the client is destroyed first, so no
// connection is left open when the site stops.
struct Running {
    explicit Running(SiteOptions options = {}) : site(quiet(std::move(options))), client("127.0.0.1", site.port()) {}
    httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
        return client.Get(path.c_str(), headers);
    }
    SampleSite site;
    httplib::Client client;
};

Text firstGroup(const Text& pattern, const Text& subject) {
    RegexMatcher matcher;
    matcher.execute(pattern, subject);
    return matcher.subMatchText(1, 1);
}

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

std::string asString(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(SampleSiteTest, ViewerPageNamesTheEditionOnOneLine) {
    Running running;
    ASSERT_TRUE(running.site.running());
    for (const char* path : {"/cgi-bin/view.cgi?pub=tsn", "/cgi-bin/view.cgi?x=1&pub=tsn&y=2"}) {
        const auto response = running.get(path);
        ASSERT_TRUE(response) << path;
        ASSERT_EQ(response->status, 200) << path;
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.execute(editionPattern, response->body));
        EXPECT_EQ(matcher.matchCount(), 1);
        EXPECT_EQ(matcher.subMatchText(1, 1), "tsn");
        EXPECT_EQ(matcher.subMatchText(1, 2), "20261212");
    }
    const auto other = running.get("/cgi-bin/view.cgi?pub=xyz");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
}

TEST(SampleSiteTest, SectionScriptGivesOneMatchPerSectionAndNeverDeclaresUtf8) {
    Running running;
    const auto response = running.get(sectionScriptPath());
    ASSERT_TRUE(response);
    ASSERT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type"), "application/javascript");
    for (const auto& [name, value] : response->headers) {
        EXPECT_EQ(find(value, "utf-8", 1, true), -1) << name << ": " << value;
    }
    EXPECT_EQ(find(left(response->body, 499), "utf-8", 1, true), -1);

    const Text script = utf8TextToGbk(response->body);
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.execute(test::sectionPattern(), script));
    const std::vector<SiteSection>& sections = running.site.sections();
    ASSERT_EQ(sections.size(), 6u);
    ASSERT_EQ(matcher.matchCount(), 6);
    EXPECT_EQ(matcher.subMatchText(1, 3), test::gbk("要闻"));
    bool pagesNineAndTen = false;
    for (int i = 1; i <= matcher.matchCount(); ++i) {
        const SiteSection& section = sections[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(matcher.subMatchText(i, 1), std::to_string(i));
        EXPECT_EQ(matcher.subMatchText(i, 2), section.code);
        EXPECT_EQ(matcher.subMatchText(i, 3), test::gbk(section.name));
        const int first = toInteger(right(matcher.subMatchText(i, 4), 2));
        const int last = toInteger(right(matcher.subMatchText(i, 5), 2));
        EXPECT_EQ(first, section.firstPage) << section.code;
        EXPECT_EQ(last, section.lastPage) << section.code;
        pagesNineAndTen = pagesNineAndTen || (first <= 9 && last >= 10);
    }
    EXPECT_TRUE(pagesNineAndTen);
}

TEST(SampleSiteTest, PageDocumentLeadsToFortyTwoDistinctPngTiles) {
    Running running;
    const SiteSection& longSection = running.site.sections().front();
    const auto document = running.get(pageDocumentPath(longSection, 10));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->status, 200);
    const Text prefix = firstGroup(tilePrefixPattern, document->body);
    ASSERT_EQ(prefix, "/tiles/tsn/20261212/A010_");

    std::set<std::string> distinct;
    for (int i = 1; i <= 42; ++i) {
        const Text path = prefix + (i < 10 ? "0" : "") + std::to_string(i) + ".png";
        const auto tile = running.get(path);
        ASSERT_TRUE(tile) << path;
        ASSERT_EQ(tile->status, 200) << path;
        const std::string& png = tile->body;
        EXPECT_EQ(tile->get_header_value("Content-Type"), "image/png");
        EXPECT_EQ(png, asString(running.site.tileBytes("A010", i))) << path;
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(bigEndian32(png, 8), 13u);
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_GT(bigEndian32(png, 16), 0u);  // width
        EXPECT_GT(bigEndian32(png, 20), 0u);  // height
        EXPECT_GE(png.size(), 20u * 1024) << path;
        EXPECT_LE(png.size(), 80u * 1024) << path;
        distinct.insert(png);
    }
    EXPECT_EQ(distinct.size(), 42u);

    const std::vector<std::string> unknown = {pageDocumentPath(longSection, 13),
                                              "/cgi-bin/viewnews/viewnews.cgi?pub=tsn&date=20261213&page1=A001",
                                              prefix + "43.png", prefix + "00.png", tilePath(longSection, 13, 1)};
    for (const std::string& path : unknown) {
        const auto missing = running.get(path);
        ASSERT_TRUE(missing) << path;
        EXPECT_EQ(missing->status, 404) << path;
    }
}

TEST(SampleSiteTest, ATakenPortIsRefusedNotShared) {
    const SampleSite first(quiet());
    ASSERT_TRUE(first.running());
    SiteOptions options;
    options.port = first.port();
    const SampleSite second(quiet(options));
    EXPECT_FALSE(second.running());
    EXPECT_EQ(second.port(), 0);
}

// Tiles are painted on first request: clients racing for the same ones must all
// get the same, complete bytes.
TEST(SampleSiteTest, ConcurrentClientsGetTheSameTiles) {
    SampleSite site(quiet());
    const SiteSection& section = site.sections().front();
    std::vector<std::vector<std::string>> received(4);
    std::vector<std::thread> clients;
    for (std::vector<std::string>& bodies : received) {
        clients.emplace_back([&site, &section, &bodies] {
            httplib::Client client("127.0.0.1", site.port());
            client.set_keep_alive(true);
            for (int i = 1; i <= 42; ++i) {
                const auto tile = client.Get(tilePath(section, 4, i).c_str());
                bodies.push_back(tile && tile->status == 200 ? tile->body : "");
            }
        });
    }
    for (std::thread& client : clients) client.join();
    for (const std::vector<std::string>& bodies : received) {
        ASSERT_EQ(bodies.size(), 42u);
        for (int i = 1; i <= 42; ++i) {
            EXPECT_EQ(bodies[static_cast<std::size_t>(i - 1)], asString(site.tileBytes("A004", i))) << i;
        }
    }
}

TEST(SampleSiteTest, TilesAnswerRangesWithTheRightBytes) {
    Running running;
    const SiteSection& section = running.site.sections().front();
    const std::string path = tilePath(section, 1, 1);
    const std::string png = asString(running.site.tileBytes("A001", 1));
    const std::string size = std::to_string(png.size());
    const auto whole = running.get(path);
    ASSERT_TRUE(whole);
    const std::string etag = whole->get_header_value("ETag");
    EXPECT_FALSE(etag.empty());
    EXPECT_FALSE(whole->get_header_value("Last-Modified").empty());

    struct Case {
        httplib::Headers headers;
        int status;
        std::string body;
        std::string contentRange;
    };
    const std::vector<Case> cases = {
        {{{"Range", "bytes=100-199"}}, 206, png.substr(100, 100), "bytes 100-199/" + size},
        {{{"Range", "bytes=-10"}}, 206, png.substr(png.size() - 10), "bytes " + std::to_string(png.size() - 10) + "-" +
                                                                         std::to_string(png.size() - 1) + "/" + size},
        {{{"Range", "bytes=1000-"}, {"If-Range", etag}}, 206, png.substr(1000),
         "bytes 1000-" + std::to_string(png.size() - 1) + "/" + size},
        {{{"Range", "bytes=1000-"}, {"If-Range", "\"changed\""}}, 200, png, ""},
        {{{"Range", "bytes=" + size + "-"}}, 416, "", "bytes */" + size},
    };
    for (const Case& c : cases) {
        const std::string label = c.headers.begin()->second;
        const auto response = running.get(path, c.headers);
        ASSERT_TRUE(response) << label;
        EXPECT_EQ(response->status, c.status) << label;
        EXPECT_EQ(response->body, c.body) << label;
        EXPECT_EQ(response->get_header_value("Content-Range"), c.contentRange) << label;
    }
}

TEST(SampleSiteTest, FaultsHitOnlyWhatTheyName) {
    SiteOptions options;
    options.faultNoMarker = {"A003"};
    options.fault404 = {"A001_05"};
    options.faultDropOnce = {"A001_06"};
    Running running(options);
    const SiteSection& section = running.site.sections().front();

    const auto withMarker = running.get(pageDocumentPath(section, 2));
    const auto withoutMarker = running.get(pageDocumentPath(section, 3));
    ASSERT_TRUE(withMarker && withoutMarker);
    EXPECT_EQ(firstGroup(tilePrefixPattern, withMarker->body), tilePrefix(section, 2));
    EXPECT_EQ(withoutMarker->status, 200);
    EXPECT_EQ(firstGroup(tilePrefixPattern, withoutMarker->body), "");

    const auto missing = running.get(tilePath(section, 1, 5));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    const auto neighbour = running.get(tilePath(section, 2, 5));
    ASSERT_TRUE(neighbour);
    EXPECT_EQ(neighbour->status, 200);

    // The first answer announces the whole tile and breaks off; the next is whole.
    const auto broken = running.get(tilePath(section, 1, 6));
    EXPECT_FALSE(broken);
    const auto again = running.get(tilePath(section, 1, 6));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(again->body, asString(running.site.tileBytes("A001", 6)));
}

TEST(SampleSiteTest, IgnoringRangeSendsTheWholeTile) {
    SiteOptions options;
    options.faultIgnoreRange = true;
    Running running(options);
    const auto response = running.get(tilePath(running.site.sections().front(), 1, 1), {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, asString(running.site.tileBytes("A001", 1)));
    EXPECT_EQ(response->get_header_value("Content-Range"), "");
}

TEST(SampleSiteTest, LatencyDelaysEveryAnswer) {
    SiteOptions options;
    options.latencyMs = 150;
    Running running(options);
    const auto start = std::chrono::steady_clock::now();
    const auto response = running.get(sectionScriptPath());
    ASSERT_TRUE(response);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST(SampleSiteTest, EditionFollowsSectionsAndPageRanges) {
    SiteOptions options;
    options.sections = 3;
    options.pages = {{1, 2}, {5, 100}};
    options.tileKb = 8;
    options.keepTiles = false;  // painted anew for every request, to the same bytes
    Running running(options);
    const std::vector<SiteSection>& sections = running.site.sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].lastPage, 2);
    EXPECT_EQ(sections[2].firstPage, 5);  // the last range repeats
    EXPECT_EQ(sections[2].code, "C");
    EXPECT_EQ(pageCode(sections[2], 100), "C0100");

    const auto document = running.get(pageDocumentPath(sections[2], 100));
    ASSERT_TRUE(document);
    EXPECT_EQ(firstGroup(tilePrefixPattern, document->body), "/tiles/tsn/20261212/C0100_");
    const auto tile = running.get(tilePath(sections[2], 100, 42));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->status, 200);
    EXPECT_EQ(tile->body, asString(running.site.tileBytes("C0100", 42)));
    EXPECT_GE(tile->body.size(), 4u * 1024);
    EXPECT_LE(tile->body.size(), 16u * 1024);
}

TEST(SampleSiteTest, CommandLineFillsTheOptions) {
    const CommandLine parsed = parseCommandLine(
        {"--port", "0", "--sections=4", "--pages", "12,3-9", "--latency-ms=20", "--tile-kb", "30", "--quiet",
         "--no-tile-cache", "--fault-no-marker=A003", "--fault-404=A001_05,B003_42", "--fault-404", "A002_01",
         "--fault-drop-once=A001_06", "--fault-ignore-range"});
    ASSERT_EQ(parsed.error, "");
    const SiteOptions& options = parsed.options;
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.sections, 4);
    EXPECT_EQ(options.pages, (std::vector<PageRange>{{1, 12}, {3, 9}}));
    EXPECT_EQ(options.latencyMs, 20);
    EXPECT_EQ(options.tileKb, 30);
    EXPECT_FALSE(options.logRequests);
    EXPECT_FALSE(options.keepTiles);
    EXPECT_EQ(options.faultNoMarker, std::set<std::string>{"A003"});
    EXPECT_EQ(options.fault404, (std::set<std::string>{"A001_05", "A002_01", "B003_42"}));
    EXPECT_EQ(options.faultDropOnce, std::set<std::string>{"A001_06"});
    EXPECT_TRUE(options.faultIgnoreRange);

    EXPECT_EQ(parseCommandLine({}).options.port, defaultPort);
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--bogus"}, {"--port"}, {"--port=x"}, {"--sections=27"},
                                               {"--pages=0-3"}, {"--pages=4,,5"}, {"--fault-404="}}) {
        EXPECT_NE(parseCommandLine(bad).error, "") << bad.front();
    }
}

}  // namespace
}  // namespace pagiro::site
