// "获取列表": the address check, the status texts in their order, the list.

#include "app_fixture.h"

namespace pagiro::test {
namespace {

// ProgramRun::list already waits until listing() is false and checks the section count, so this
// test checks only the names and codes, the status history and that listing is enabled again.
TEST(AppListing, ListsTheEditionWithTheStatusTextsInOrder) {
    site::SampleSite site(quietSite());
    ProgramRun run(site, freshFolder("out"));
    run.list(site);

    for (std::size_t i = 0; i < site.sections().size(); ++i) {
        EXPECT_EQ(run.app->sections()[i].name, site.sections()[i].name);
        EXPECT_EQ(run.app->sections()[i].code, site.sections()[i].code);
    }
    // The final text blinks three times, 300 ms apart.
    ASSERT_TRUE(run.ui.runUntil([&] { return run.ui.activeTimers() == 1; }));  // the progress refresh only
    // Eight entries: the two progress texts, then three pairs of a blank and listDone, which is
    // the blink.
    const std::vector<std::string> expected{
        std::string(message::fetchingPage), std::string(message::readingList), "", std::string(message::listDone),
        "", std::string(message::listDone), "", std::string(message::listDone)};
    EXPECT_EQ(run.ui.statusHistory, expected);
    EXPECT_TRUE(run.ui.listingEnabled);
    EXPECT_TRUE(run.ui.notices.empty());
}

TEST(AppListing, RefusesAddressesThatAreNotOnTheSite) {
    site::SampleSite site(quietSite());
    ProgramRun run(site, freshFolder("out"));
    const std::string origin = site.origin();
    // Each address differs from the site's origin in host, port, scheme or user part, or is empty;
    // having the origin inside the path or query does not make an address acceptable.
    const std::string lookAlikes[] = {
        "http://127.0.0.2:" + std::to_string(site.port()) + "/cgi-bin/view.cgi?pub=tsn",
        "http://127.0.0.1:1/view?back=" + origin + "/",
        origin + ".evil.example/cgi-bin/view.cgi",
        "http://evil.example@127.0.0.1:1/" + origin + "/",
        "ftp://127.0.0.1:" + std::to_string(site.port()) + "/",
        "",
    };
    for (const std::string& address : lookAlikes) {
        run.app->fetchList(address);
        EXPECT_FALSE(run.app->listing()) << address;
    }
    // One notice per address, no status text and no request to the site, so each address is
    // refused before anything is fetched.
    ASSERT_EQ(run.ui.notices.size(), std::size(lookAlikes));
    EXPECT_EQ(run.ui.notices[0].text, message::badAddress);
    EXPECT_EQ(run.ui.notices[0].title, message::badAddressTitle);
    EXPECT_TRUE(run.ui.statusHistory.empty());
    EXPECT_EQ(site.totalRequests(), 0u);
}

TEST(AppListing, ASecondClickWhileListingStartsNothing) {
    site::SiteOptions options = quietSite();
    // A 200 ms latency keeps the first fetch in flight when the second call arrives.
    options.latencyMs = 200;
    site::SampleSite site(options);
    ProgramRun run(site, freshFolder("out"));
    run.app->fetchList(site.url(site::viewerPath()));
    EXPECT_FALSE(run.ui.listingEnabled);
    run.app->fetchList(site.url(site::viewerPath()));
    ASSERT_TRUE(run.ui.runUntil([&] { return !run.app->listing(); }));
    // Only one viewer request means the second fetchList was ignored while listing() was true.
    EXPECT_EQ(site.requestCount(site::viewerPath()), 1u);
    EXPECT_EQ(run.app->sections().size(), site.sections().size());
}

TEST(AppListing, AViewerPageWithoutTheEditionSaysSo) {
    site::SampleSite site(quietSite());
    ProgramRun run(site, freshFolder("out"));
    run.app->fetchList(site.url("/no/such/page"));
    ASSERT_TRUE(run.ui.runUntil([&] { return !run.app->listing(); }));
    // A 404 ends the listing with fetchFailed and its HTTP-status cause, leaves no sections and
    // enables listing again.
    EXPECT_EQ(run.ui.status(), message::withCause(message::fetchFailed, Failure{Cause::httpStatus, "404"}));
    EXPECT_TRUE(run.app->sections().empty());
    EXPECT_TRUE(run.ui.listingEnabled);
}

}  // namespace
}  // namespace pagiro::test
