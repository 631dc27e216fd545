/*
 * Starts the sample site in-process and checks what it serves over real HTTP: the viewer page, the
 * section script, page documents, tiles, byte ranges, injected faults, request counting and
 * connection tracking, plus the command-line parser that fills its options. Answers are read with
 * PlainClient, and page data goes through the program's own parsers (parseEdition, parseSections
 * and parseTilePrefix), so the site is held to what the program expects of it. Tiles are compared
 * byte for byte with site.tileBytes. Each test builds its own site, mostly through quiet(), so no
 * test sees another's counters or painted tiles.
 */
#include "tools/sample-site/sample_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/plain_client.h"
#include "tools/sample-site/command_line.h"
#include "tools/sample-site/tile_geometry.h"
#include "batch/page_plan.h"
#include "catalogue/edition_parser.h"
#include "catalogue/section_parser.h"

namespace pagiro::site {
namespace {

using test::fetch;

// The program's own reading of a page document: its tile prefix, or empty.
std::string tilePrefixIn(std::string_view document) { return parseTilePrefix(document).value_or(""); }
using test::Fetched;
using test::FetchOptions;

// Takes the options by value, so a test's own settings pass through with request logging off and
// threads set to 4.
SiteOptions quiet(SiteOptions options = {}) {
    options.logRequests = false;
    options.threads = 4;
    return options;
}

// Reads four bytes from at as one big-endian number, e.g. 00 00 01 00 gives 256; the caller must
// supply at least at + 4 bytes.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

// Width and height from the PNG's header, as a program that stitches tiles reads them.
TileSize pngSize(const std::string& png) {
    // The IHDR chunk's width sits at byte 16 and its height at 20, after the 8-byte signature and
    // the chunk's length and type; anything shorter than 24 bytes gives a default TileSize.
    if (png.size() < 24) return {};
    return {static_cast<int>(bigEndian32(png, 16)), static_cast<int>(bigEndian32(png, 20))};
}

std::string asString(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string tileUrl(const SampleSite& site, const std::string& pageCode, int tile) {
    // Joins the page code and the two-digit tile number with an underscore under the tile
    // directory.
    return site.url(tileDirectory() + pageCode + "_" + twoDigitNumber(tile) + ".png");
}

TEST(SampleSiteTest, ViewerPageNamesTheEditionOnOneLine) {
    const SampleSite site(quiet());
    ASSERT_TRUE(site.running());
    // The pub parameter may come first or amid others in the query; both forms must yield an
    // edition the program's parser accepts, and an unknown publication gets 404.
    for (const char* path : {"/cgi-bin/view.cgi?pub=tsn", "/cgi-bin/view.cgi?x=1&pub=tsn&y=2"}) {
        const Fetched viewer = fetch(site.url(path));
        ASSERT_EQ(viewer.status, 200) << path;
        const std::optional<pagiro::Edition> edition = parseEdition(viewer.body);
        ASSERT_TRUE(edition) << path;
        EXPECT_EQ(edition->publication, "tsn");
        EXPECT_EQ(edition->date, "20261212");
    }
    EXPECT_EQ(fetch(site.url("/cgi-bin/view.cgi?pub=xyz")).status, 404);
}

TEST(SampleSiteTest, SectionScriptGivesOneMatchPerSectionAndNeverDeclaresUtf8) {
    const SampleSite site(quiet());
    const Fetched script = fetch(site.url(sectionScriptPath()));
    ASSERT_EQ(script.status, 200);
    EXPECT_EQ(script.header("Content-Type"), "application/javascript");
    for (const auto& [name, value] : script.headers) {
        EXPECT_EQ(value.find("utf-8"), std::string::npos) << name << ": " << value;
    }
    // Neither any header nor the script's first 499 bytes may mention utf-8.
    EXPECT_EQ(script.body.substr(0, 499).find("utf-8"), std::string::npos);

    const auto matches = parseSections(script.body);
    const std::vector<SiteSection>& sections = site.sections();
    ASSERT_EQ(sections.size(), 6u);
    ASSERT_EQ(matches.size(), 6u);
    EXPECT_EQ(matches[0].name, "要闻");
    bool pagesNineAndTen = false;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const SiteSection& section = sections[i];
        // Matches are numbered from 1 and name each section's first and last page codes, in the
        // site's order.
        EXPECT_EQ(matches[i].grpi, std::to_string(i + 1));
        EXPECT_EQ(matches[i].code, section.code);
        EXPECT_EQ(matches[i].name, section.name);
        EXPECT_EQ(matches[i].start, pageCode(section, section.firstPage));
        EXPECT_EQ(matches[i].end, pageCode(section, section.lastPage));
        pagesNineAndTen = pagesNineAndTen || (section.firstPage <= 9 && section.lastPage >= 10);
    }
    EXPECT_TRUE(pagesNineAndTen);
}

// The last column is narrower and the last row shorter than the other tiles,
// as on the real site, so a stitched page has unequal tiles at its edges.
TEST(SampleSiteTest, PageDocumentLeadsToFortyTwoDistinctTilesNarrowerAtTheEdges) {
    const SampleSite site(quiet());
    const SiteSection& longSection = site.sections().front();
    const Fetched document = fetch(site.url(pageDocumentPath(longSection, 10)));
    ASSERT_EQ(document.status, 200);
    const std::string prefix = tilePrefixIn(document.body);
    // Page 10 of the first section is A010, so all its tiles share this prefix.
    ASSERT_EQ(prefix, "/tiles/tsn/20261212/A010_");

    // One client for all 42 tiles, so they arrive over a kept-alive connection.
    test::PlainClient client;
    std::set<std::string> distinct;
    for (int i = 1; i <= 42; ++i) {
        const std::string path = prefix + twoDigitNumber(i) + ".png";
        const Fetched tile = client.get(site.url(path));
        ASSERT_EQ(tile.status, 200) << path;
        const std::string& png = tile.body;
        EXPECT_EQ(tile.header("Content-Type"), "image/png");
        EXPECT_EQ(tile.header("Content-Length"), std::to_string(png.size()));
        // The served bytes must equal what the site reports for that tile, and Content-Length must
        // give the exact body size.
        EXPECT_EQ(png, asString(site.tileBytes("A010", i))) << path;
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png.substr(12, 4), "IHDR");

        // Tiles run seven to a row over six rows: tile 14 ends a row and is 180 wide, tile 36
        // starts the last row and is 150 high, and tile 42 is both.
        const bool lastColumn = i % 7 == 0;
        const bool lastRow = i > 35;
        const TileSize size = pngSize(png);
        EXPECT_EQ(size.width, lastColumn ? 180 : 256) << path;
        EXPECT_EQ(size.height, lastRow ? 150 : 256) << path;
        // Full tiles weigh 20 to 60 KB; every edge tile must be smaller than tile 1.
        if (!lastColumn && !lastRow) {
            EXPECT_GE(png.size(), 20u * 1024) << path;
            EXPECT_LE(png.size(), 60u * 1024) << path;
        } else {
            EXPECT_LT(png.size(), site.tileBytes("A010", 1).size()) << path;
        }
        distinct.insert(png);
    }
    // 42 distinct byte strings, so no two tiles are the same.
    EXPECT_EQ(distinct.size(), 42u);

    // Page 13 of this section, another date, tile numbers 43 and 00, and a tile of the absent page
    // 13 must each answer 404.
    const std::vector<std::string> unknown = {pageDocumentPath(longSection, 13),
                                              "/cgi-bin/viewnews/viewnews.cgi?pub=tsn&date=20261213&page1=A001",
                                              prefix + "43.png", prefix + "00.png", tilePath(longSection, 13, 1)};
    for (const std::string& path : unknown) EXPECT_EQ(client.get(site.url(path)).status, 404) << path;
}

TEST(SampleSiteTest, ATakenPortIsRefusedNotShared) {
    // The second site asks for the first one's port; it must fail to listen and say so, while the
    // first keeps running with no failure.
    const SampleSite first(quiet());
    ASSERT_TRUE(first.running());
    SiteOptions options;
    options.port = first.port();
    const SampleSite second(quiet(options));
    EXPECT_FALSE(second.running());
    EXPECT_EQ(second.port(), 0);
    EXPECT_EQ(first.failure(), "");
    EXPECT_EQ(second.failure(), "cannot listen on 127.0.0.1:" + std::to_string(first.port()));
}

// Tiles are painted on first request: clients racing for the same ones must all
// get the same, complete bytes, and the site counts every request.
TEST(SampleSiteTest, ConcurrentClientsGetTheSameTilesAndAreAllCounted) {
    const SampleSite site(quiet());
    const SiteSection& section = site.sections().front();
    // Four threads, each with its own client and its own result vector, so nothing is shared; a
    // non-200 answer is stored as empty, which fails the comparison while keeping the count at 42.
    std::vector<std::vector<std::string>> received(4);
    std::vector<std::thread> clients;
    for (std::vector<std::string>& bodies : received) {
        clients.emplace_back([&site, &section, &bodies] {
            test::PlainClient client;
            for (int i = 1; i <= 42; ++i) {
                const Fetched tile = client.get(site.url(tilePath(section, 4, i)));
                bodies.push_back(tile.status == 200 ? tile.body : "");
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
    // Every tile path is counted four times, 4 × 42 = 168 requests in all.
    for (int i = 1; i <= 42; ++i) EXPECT_EQ(site.requestCount(tilePath(section, 4, i)), 4u) << i;
    EXPECT_EQ(site.totalRequests(), 4u * 42);
}

TEST(SampleSiteTest, RequestCounterCountsEachTargetUntilReset) {
    // Not const, since resetRequestCounts changes it.
    SampleSite site(quiet());
    const SiteSection& section = site.sections().front();
    test::PlainClient client;
    const std::string first = tilePath(section, 1, 1);
    const std::string missing = tilePath(section, 1, 43);
    const std::string document = pageDocumentPath(section, 2);
    // Two requests for one tile, one for a tile that does not exist and one for a page document.
    for (const std::string& target : {first, first, missing, document}) client.get(site.url(target));

    EXPECT_EQ(site.requestCount(first), 2u);
    EXPECT_EQ(site.requestCount(missing), 1u);  // answered 404, counted all the same
    EXPECT_EQ(site.requestCount(document), 1u);  // the query is part of the target
    EXPECT_EQ(site.requestCount(pageDocumentPath(section, 3)), 0u);
    EXPECT_EQ(site.requestCount(tilePath(section, 1, 2)), 0u);
    EXPECT_EQ(site.totalRequests(), 4u);
    // Three distinct targets were asked for, so there are three entries.
    EXPECT_EQ(site.requestCounts().size(), 3u);

    site.resetRequestCounts();
    EXPECT_EQ(site.requestCount(first), 0u);
    EXPECT_EQ(site.totalRequests(), 0u);
    client.get(site.url(tilePath(section, 1, 2)));
    // After the reset only the new request is counted.
    EXPECT_EQ(site.requestCounts(), (std::map<std::string, std::size_t, std::less<>>{{tilePath(section, 1, 2), 1}}));
}

// A client that sends its request and goes at once: the request may not be
// read yet when it has gone, and must be counted once no connection is open.
TEST(SampleSiteTest, OnceNoConnectionIsOpenEveryRequestSentIsCounted) {
    SampleSite site(quiet());
    const std::string tile = tilePath(site.sections().front(), 1, 1);
    {
        test::PlainClient kept;
        kept.get(site.url(tile));
        // While the kept-alive client exists its connection stays open, so waiting 200 ms must
        // time out; leaving the scope closes it.
        EXPECT_FALSE(site.waitUntilNoConnection(std::chrono::milliseconds(200))) << "a kept-alive connection is open";
    }
    // Twenty raw clients send a complete request and close at once without reading the answer.
    for (int i = 0; i < 20; ++i) {
        const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(sock, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(site.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const std::string request = "GET " + tile + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process.
        ASSERT_EQ(::send(sock, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        ::close(sock);
    }
    ASSERT_TRUE(site.waitUntilNoConnection(std::chrono::seconds(10)));
    // One request from the kept-alive client plus the twenty raw ones.
    EXPECT_EQ(site.requestCount(tile), 21u);
}

TEST(SampleSiteTest, TilesAnswerRangesWithTheRightBytes) {
    const SampleSite site(quiet());
    const std::string url = site.url(tilePath(site.sections().front(), 1, 1));
    const std::string png = asString(site.tileBytes("A001", 1));
    const std::string size = std::to_string(png.size());
    const Fetched whole = fetch(url);
    // The ETag from a plain request is what a matching If-Range must quote.
    const std::string etag = whole.header("ETag");
    EXPECT_FALSE(etag.empty());
    EXPECT_FALSE(whole.header("Last-Modified").empty());

    struct Case {
        std::vector<std::string> headers;
        long status;
        std::string body;
        std::string contentRange;
    };
    const std::vector<Case> cases = {
        {{"Range: bytes=100-199"}, 206, png.substr(100, 100), "bytes 100-199/" + size},
        {{"Range: bytes=-10"}, 206, png.substr(png.size() - 10),
         "bytes " + std::to_string(png.size() - 10) + "-" + std::to_string(png.size() - 1) + "/" + size},
        {{"Range: bytes=1000-", "If-Range: " + etag}, 206, png.substr(1000),
         "bytes 1000-" + std::to_string(png.size() - 1) + "/" + size},
        {{"Range: bytes=1000-", "If-Range: \"changed\""}, 200, png, ""},
        {{"Range: bytes=" + size + "-"}, 416, "", "bytes */" + size},
    };
    for (const Case& c : cases) {
        // Cases are labelled by their last header, which tells them apart.
        const std::string label = c.headers.back();
        FetchOptions options;
        options.headers = c.headers;
        const Fetched response = fetch(url, options);
        EXPECT_EQ(response.status, c.status) << label;
        EXPECT_EQ(response.body, c.body) << label;
        EXPECT_EQ(response.header("Content-Range"), c.contentRange) << label;
    }
}

// Faults name their pages and tiles, exactly or with wildcards, so a test knows
// in advance which ones fail.
TEST(SampleSiteTest, FaultsHitOnlyWhatTheyName) {
    SiteOptions options;
    // A003's document loses its tile prefix; *_05 hits tile 05 of any page and B001_4? hits B001's
    // tiles 40 to 49, as the cases below require; A001_06 is dropped on its first request only.
    options.faultNoMarker = {"A003"};
    options.fault404 = {"*_05", "B001_4?"};
    options.faultDropOnce = {"A001_06"};
    const SampleSite site(quiet(options));
    const SiteSection& a = site.sections()[0];
    const SiteSection& b = site.sections()[1];

    const Fetched withMarker = fetch(site.url(pageDocumentPath(a, 2)));
    const Fetched withoutMarker = fetch(site.url(pageDocumentPath(a, 3)));
    EXPECT_EQ(tilePrefixIn(withMarker.body), tilePrefix(a, 2));
    // The page without the marker is still served with 200; only the prefix is missing from it.
    EXPECT_EQ(withoutMarker.status, 200);
    EXPECT_EQ(tilePrefixIn(withoutMarker.body), "");

    struct Case {
        std::string path;
        long status;
    };
    // A012_05 and B003_05 fall under *_05, and B001_40 and B001_42 under B001_4?; A001_15,
    // A001_04, B002_40 and B001_39 are untouched.
    const std::vector<Case> cases = {{tilePath(a, 1, 5), 404},  {tilePath(a, 12, 5), 404}, {tilePath(b, 3, 5), 404},
                                     {tilePath(b, 1, 40), 404}, {tilePath(b, 1, 42), 404}, {tilePath(a, 1, 15), 200},
                                     {tilePath(a, 1, 4), 200},  {tilePath(b, 2, 40), 200}, {tilePath(b, 1, 39), 200}};
    for (const Case& c : cases) EXPECT_EQ(fetch(site.url(c.path)).status, c.status) << c.path;

    // The first answer announces the whole tile and breaks off; the next is whole.
    const Fetched broken = fetch(site.url(tilePath(a, 1, 6)));
    // The broken answer announces the whole tile's Content-Length but sends fewer bytes, so
    // libcurl reports an error.
    EXPECT_NE(broken.code, CURLE_OK);
    EXPECT_EQ(broken.header("Content-Length"), std::to_string(site.tileBytes("A001", 6).size()));
    EXPECT_LT(broken.body.size(), site.tileBytes("A001", 6).size());
    const Fetched again = fetch(site.url(tilePath(a, 1, 6)));
    EXPECT_EQ(again.code, CURLE_OK);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, asString(site.tileBytes("A001", 6)));
}

TEST(SampleSiteTest, IgnoringRangeSendsTheWholeTile) {
    SiteOptions options;
    options.faultIgnoreRange = true;
    const SampleSite site(quiet(options));
    FetchOptions range;
    range.headers = {"Range: bytes=100-199"};
    const Fetched response = fetch(site.url(tilePath(site.sections().front(), 1, 1)), range);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, asString(site.tileBytes("A001", 1)));
    EXPECT_FALSE(response.hasHeader("Content-Range"));
}

TEST(SampleSiteTest, EditionFollowsSectionsPageRangesAndTileSize) {
    SiteOptions options;
    options.sections = 3;
    // Two ranges for three sections: the first gets pages 1 to 2, the second 5 to 100, and the
    // third repeats the last range.
    options.pages = {{1, 2}, {5, 100}};
    options.tileKb = 8;
    options.keepTiles = false;  // painted anew for every request, to the same bytes
    const SampleSite site(quiet(options));
    const std::vector<SiteSection>& sections = site.sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].lastPage, 2);
    EXPECT_EQ(sections[2].firstPage, 5);  // the last range repeats
    EXPECT_EQ(sections[2].code, "C");
    EXPECT_EQ(pageCode(sections[2], 100), "C0100");

    const Fetched document = fetch(site.url(pageDocumentPath(sections[2], 100)));
    EXPECT_EQ(tilePrefixIn(document.body), "/tiles/tsn/20261212/C0100_");
    for (const int tile : {1, 42}) {
        const Fetched answer = fetch(site.url(tilePath(sections[2], 100, tile)));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, asString(site.tileBytes("C0100", tile)));
        // Each tile's PNG header must give the size tileSize computes for it at 8 KB.
        EXPECT_EQ(pngSize(answer.body), tileSize(tile, 8));
    }
    const Fetched full = fetch(site.url(tilePath(sections[2], 100, 1)));
    // At 8 KB a full tile weighs 4 to 16 KB, and tile 42 is narrower and shorter than tile 1.
    EXPECT_GE(full.body.size(), 4u * 1024);
    EXPECT_LE(full.body.size(), 16u * 1024);
    EXPECT_LT(tileSize(42, 8).width, tileSize(1, 8).width);
    EXPECT_LT(tileSize(42, 8).height, tileSize(1, 8).height);
}

// Six sections of twelve pages, the run that exercises a whole edition.
TEST(SampleSiteTest, SixSectionsOfTwelvePagesKeepTheirRealNames) {
    const CommandLine parsed = parseCommandLine({"--sections", "6", "--pages", "12", "--port", "0", "--quiet"});
    ASSERT_EQ(parsed.error, "");
    const SampleSite site(parsed.options);
    const Fetched script = fetch(site.url(sectionScriptPath()));
    const auto matches = parseSections(script.body);
    ASSERT_EQ(matches.size(), 6u);
    const std::vector<std::string> names = {"要闻", "国内", "国际", "经济", "体育", "副刊"};
    for (std::size_t i = 0; i < matches.size(); ++i) {
        EXPECT_EQ(matches[i].name, names[i]);
        // Every section runs from 001 to 012, so the edition has 6 × 12 = 72 pages.
        EXPECT_EQ(matches[i].start, site.sections()[i].code + "001");
        EXPECT_EQ(matches[i].end, site.sections()[i].code + "012");
    }
    EXPECT_EQ(site.edition().pageCount(), 72u);
    EXPECT_EQ(fetch(site.url(tilePath(site.sections()[5], 12, 42))).status, 200);
}

// Hostile names travel through the script unchanged, and their sections serve
// pages and tiles like any other; codes go on past Z.
TEST(SampleSiteTest, HostileNamesAddSectionsThatServeLikeAnyOther) {
    SiteOptions options;
    options.sections = 26;
    options.pages = {{1, 1}};
    options.hostileNames = true;
    options.tileKb = 4;
    const SampleSite site(quiet(options));
    const std::vector<std::string>& hostile = hostileSectionNames();
    // The hostile sections follow the 26 regular ones.
    ASSERT_EQ(site.sections().size(), 26 + hostile.size());

    const Fetched script = fetch(site.url(sectionScriptPath()));
    const auto matches = parseSections(script.body);
    ASSERT_EQ(matches.size(), site.sections().size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const Section& match = matches[26 + i];
        EXPECT_EQ(match.name, hostile[i]);
        names.insert(match.name);
    }
    // The 27th section's code is AA.
    EXPECT_EQ(matches[26].code, "AA");
    // The hostile set holds names with a slash, an underscore, .., CON, a character outside the
    // basic plane, a copy of the first section's name and one 300 bytes long.
    EXPECT_TRUE(names.contains("a/b") && names.contains("a_b") && names.contains("..") && names.contains("CON"));
    EXPECT_TRUE(names.contains("𠀀版"));
    EXPECT_TRUE(names.contains(matches[0].name));  // the same name as the first section
    bool longName = false;
    for (const std::string& name : names) longName = longName || name.size() == 300;
    EXPECT_TRUE(longName);

    // Each hostile section serves its page document with the right prefix and its tile 42 with the
    // site's own bytes.
    for (std::size_t i = 26; i < site.sections().size(); ++i) {
        const SiteSection& section = site.sections()[i];
        const Fetched document = fetch(site.url(pageDocumentPath(section, 1)));
        EXPECT_EQ(tilePrefixIn(document.body), tilePrefix(section, 1)) << section.code;
        const Fetched tile = fetch(tileUrl(site, pageCode(section, 1), 42));
        EXPECT_EQ(tile.status, 200) << section.code;
        EXPECT_EQ(tile.body, asString(site.tileBytes(pageCode(section, 1), 42))) << section.code;
    }
}

TEST(SampleSiteTest, CommandLineFillsTheOptions) {
    // Mixes the --name=value and --name value forms, and gives --fault-404 twice.
    const CommandLine parsed = parseCommandLine(
        {"--port", "0", "--sections=4", "--pages", "12,3-9", "--latency-ms=20", "--tile-kb", "30", "--quiet",
         "--no-tile-cache", "--fault-no-marker=A003", "--fault-404=A001_05,B003_42", "--fault-404", "*_07",
         "--fault-drop-once=A001_06", "--fault-ignore-range", "--drip-viewer-ms", "15", "--huge-page-mb=20",
         "--endless-tile", "A002_0?", "--redirect-tiles-to", "http://127.0.0.2:9", "--hostile-names",
         "--fault-share", "drop=3,reset=2,404=1,503=2,slow=1", "--slow-tile-ms=500"});
    ASSERT_EQ(parsed.error, "");
    const SiteOptions& options = parsed.options;
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.sections, 4);
    // 12,3-9 becomes pages 1 to 12 and 3 to 9: a lone number is a last page counted from 1.
    EXPECT_EQ(options.pages, (std::vector<PageRange>{{1, 12}, {3, 9}}));
    EXPECT_EQ(options.latencyMs, 20);
    EXPECT_EQ(options.tileKb, 30);
    // --quiet turns request logging off and --no-tile-cache turns keepTiles off.
    EXPECT_FALSE(options.logRequests);
    EXPECT_FALSE(options.keepTiles);
    EXPECT_EQ(options.faultNoMarker, std::set<std::string>{"A003"});
    // The two --fault-404 options merge into one set.
    EXPECT_EQ(options.fault404, (std::set<std::string>{"*_07", "A001_05", "B003_42"}));
    EXPECT_EQ(options.faultDropOnce, std::set<std::string>{"A001_06"});
    EXPECT_TRUE(options.faultIgnoreRange);
    EXPECT_EQ(options.dripViewerMs, 15);
    EXPECT_EQ(options.hugePageMb, 20);
    EXPECT_EQ(options.endlessTiles, std::set<std::string>{"A002_0?"});
    EXPECT_EQ(options.redirectTilesTo, "http://127.0.0.2:9");
    EXPECT_TRUE(options.hostileNames);
    // The shares land in the order they were written: drop, reset, 404, 503, slow.
    EXPECT_EQ(options.faultShares, (FaultShares{3, 2, 1, 2, 1}));
    EXPECT_EQ(options.slowTileMs, 500);

    // No arguments leave the default port, and --help sets help.
    EXPECT_EQ(parseCommandLine({}).options.port, defaultPort);
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
    // Each malformed argument must produce an error message: an unknown option, a missing or
    // non-numeric value, 27 sections, page 0, an empty list item, empty fault patterns, negative
    // times, a redirect without a scheme, and shares of 60 and 41.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--port"}, {"--port=x"}, {"--sections=27"}, {"--pages=0-3"}, {"--pages=4,,5"},
             {"--fault-404="}, {"--endless-tile="}, {"--drip-viewer-ms=-1"}, {"--huge-page-mb=x"},
             {"--redirect-tiles-to=127.0.0.2:9"}, {"--fault-share=drop=60,404=41"}, {"--slow-tile-ms=-5"}}) {
        EXPECT_NE(parseCommandLine(bad).error, "") << bad.front();
    }
}

}  // namespace
}  // namespace pagiro::site
