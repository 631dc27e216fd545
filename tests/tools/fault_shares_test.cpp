// Faults on a share of the tiles, as a soak uses them: the share, the tiles it
// picks, and what each kind of fault looks like on the wire.

#include "tools/sample-site/fault_shares.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tools/plain_client.h"
#include "tools/sample-site/sample_site.h"

namespace pagiro::site {
namespace {

using namespace std::chrono_literals;
using test::fetch;
using test::Fetched;

std::vector<std::string> allTileNames(const Edition& edition) {
    std::vector<std::string> names;
    for (const SiteSection& section : edition.sections()) {
        for (int page = section.firstPage; page <= section.lastPage; ++page) {
            for (int tile = 1; tile <= tilesPerPage; ++tile) names.push_back(tileName(section, page, tile));
        }
    }
    return names;
}

TEST(FaultSharesTest, ParsesKindsAndRefusesWhatDoesNotAddUp) {
    EXPECT_EQ(parseFaultShares("drop=3,reset=2,404=1,503=4,slow=5"), (FaultShares{3, 2, 1, 4, 5}));
    EXPECT_EQ(parseFaultShares("404=100"), (FaultShares{0, 0, 100, 0, 0}));
    for (const char* bad : {"", "drop", "drop=", "drop=x", "drop=-1", "drop=101", "drop=60,404=41", "drop=1,drop=2",
                            "boom=1", "drop=1,", "drop=1;reset=1"}) {
        EXPECT_FALSE(parseFaultShares(bad)) << bad;
    }
}

// Each kind takes close to its share of a real edition's 1,680 tiles, the
// same ones every time, and no tile has two.
TEST(FaultSharesTest, EachKindHitsAboutItsShareOfTilesByNameAlone) {
    const Edition edition(6, {{1, 12}, {1, 8}, {1, 8}, {1, 4}, {1, 4}, {1, 4}});
    const FaultShares shares{10, 5, 20, 2, 0};
    std::map<TileFault, int> counts;
    const std::vector<std::string> names = allTileNames(edition);
    for (const std::string& name : names) {
        const TileFault fault = faultOf(shares, name);
        EXPECT_EQ(faultOf(shares, name), fault) << name;
        ++counts[fault];
    }
    const double total = static_cast<double>(names.size());
    EXPECT_NEAR(counts[TileFault::drop] / total, 0.10, 0.03);
    EXPECT_NEAR(counts[TileFault::reset] / total, 0.05, 0.02);
    EXPECT_NEAR(counts[TileFault::notFound] / total, 0.20, 0.04);
    EXPECT_NEAR(counts[TileFault::unavailable] / total, 0.02, 0.015);
    EXPECT_EQ(counts[TileFault::slow], 0);
    for (const std::string& name : names) EXPECT_EQ(faultOf(FaultShares{}, name), TileFault::none);
}

// Every tile of a page has one fault; each kind is asked for twice, the way
// a client retries: drop, reset and 503 fail the first answer and not the
// second (which may go on from the bytes that came), 404 and slow hold for
// both. The pristine path always has the tile as it is.
TEST(FaultSharesTest, EachKindAnswersAsItSaysAndTheRetryGetsTheTile) {
    SiteOptions options;
    options.logRequests = false;
    options.threads = 4;
    options.sections = 1;
    options.pages = {{1, 1}};
    options.faultShares = {20, 20, 20, 20, 20};
    options.slowTileMs = 200;
    const SampleSite site(options);
    const SiteSection& section = site.sections().front();
    std::map<TileFault, int> seen;
    for (int tile = 1; tile <= tilesPerPage; ++tile) {
        const std::string name = tileName(section, 1, tile);
        const std::vector<std::uint8_t> bytes = site.tileBytes(pageCode(section, 1), tile);
        const std::string whole(bytes.begin(), bytes.end());
        const std::string url = site.url(tilePath(section, 1, tile));
        const TileFault fault = faultOf(options.faultShares, name);
        ++seen[fault];

        EXPECT_EQ(fetch(site.url(pristineTilePath(section, 1, tile))).body, whole) << name;
        const Fetched first = fetch(url);
        switch (fault) {
        case TileFault::notFound:
            EXPECT_EQ(first.status, 404) << name;
            EXPECT_EQ(fetch(url).status, 404) << name;
            break;
        case TileFault::unavailable: {
            EXPECT_EQ(first.status, 503) << name;
            EXPECT_EQ(first.header("Retry-After"), "1") << name;
            const Fetched second = fetch(url);
            EXPECT_EQ(second.status, 200) << name;
            EXPECT_EQ(second.body, whole) << name;
            break;
        }
        case TileFault::drop:
        case TileFault::reset: {
            EXPECT_EQ(first.code, fault == TileFault::drop ? CURLE_PARTIAL_FILE : CURLE_RECV_ERROR) << name;
            EXPECT_EQ(first.header("Content-Length"), std::to_string(whole.size())) << name;
            EXPECT_LT(first.body.size(), whole.size()) << name;
            EXPECT_EQ(first.body, whole.substr(0, first.body.size())) << name;
            test::FetchOptions rest;
            rest.headers = {"Range: bytes=" + std::to_string(first.body.size()) + "-"};
            const Fetched second = fetch(url, rest);
            EXPECT_EQ(second.code, CURLE_OK) << name;
            EXPECT_EQ(second.status, 206) << name;
            EXPECT_EQ(first.body + second.body, whole) << name;
            break;
        }
        case TileFault::slow:
            for (const Fetched& answer : {first, fetch(url)}) {
                EXPECT_EQ(answer.status, 200) << name;
                EXPECT_EQ(answer.body, whole) << name;
                EXPECT_GE(answer.total, 150ms) << name;
            }
            break;
        case TileFault::none:
            ADD_FAILURE() << name << " has no fault though the shares add up to 100";
            break;
        }
    }
    // The page's 42 tiles meet every kind.
    EXPECT_EQ(seen.size(), 5u);
}

}  // namespace
}  // namespace pagiro::site
