// The paper saving itself: the schedule against the sample site, its clock
// and its timers both FakeUi's virtual time.

#include "app/schedule.h"

#include "app_fixture.h"

namespace pagiro::test {
namespace {

using namespace std::chrono_literals;
using Kind = ScheduledOutcome::Kind;

// The events App tells reach the schedule too, as the window passes them on.
class TappedUi final : public Ui {
public:
    // Each Ui call goes to the wrapped FakeUi, so timers and time stay virtual; notify also hands
    // each event to tap after FakeUi has it.
    explicit TappedUi(FakeUi& inner) : inner_(inner) {}
    // Left empty, events reach FakeUi only.
    std::function<void(const AppEvent&)> tap;
    void notify(const AppEvent& event) override {
        inner_.notify(event);
        if (tap) tap(event);
    }
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds period, bool repeating,
                                      std::function<void()> tick) override {
        return inner_.startTimer(period, repeating, std::move(tick));
    }
    void post(std::function<void()> work) override { inner_.post(std::move(work)); }
    void openFile(const std::filesystem::path& path) override { inner_.openFile(path); }
    void openFolder(const std::filesystem::path& path) override { inner_.openFolder(path); }

private:
    FakeUi& inner_;
};

// The tile count checked below, 2 × 2 × 42, takes each of the two sections to have two pages of 42
// tiles.
site::SiteOptions smallPaper() {
    site::SiteOptions options = quietSite();
    options.sections = 2;
    options.pages = {{1, 2}};
    options.tileKb = 8;
    return options;
}

// Midnight at the start of the first day; the schedule's clock adds the start time and FakeUi's
// elapsed time to it.
const LocalTime firstDay = LocalTime(std::chrono::local_days(std::chrono::year(2026) / 12 / 12));

// A program with the schedule set to 06:30, whose clock starts at startAt on
// the first day and runs with FakeUi's.
struct ScheduledProgram {
    // Members are built in declaration order, so ui exists before tapped wraps it and app before
    // schedule can ask for it; the lambdas capture this, so the object must stay where it is. The
    // clock with startAt 6h after 29 minutes of virtual time reads 06:29.
    ScheduledProgram(const site::SampleSite& site, const std::filesystem::path& out, std::chrono::minutes startAt)
        : tapped(ui),
          app(std::make_unique<App>(tapped, settingsFor(site, out))),
          schedule(
              tapped, [this]() -> App& { return *app; },
              [this, startAt] { return firstDay + startAt + ui.now(); },
              [this](const ScheduledOutcome& outcome) { outcomes.push_back(outcome); }) {
        // Only from here on does the schedule hear App's events; the settings are filled in but
        // reach the schedule only in start(), so a test can still change them.
        tapped.tap = [this](const AppEvent& event) { schedule.heard(event); };
        settings.enabled = true;
        settings.timeOfDay = 6h + 30min;
        settings.viewerAddress = site.url(site::viewerPath());
        settings.tries = 3;
    }
    void start() { schedule.set(settings); }
    // Until the schedule has told `count` outcomes and App is idle again.
    bool until(std::size_t count) {
        return ui.runUntil([&] { return outcomes.size() >= count && !schedule.busy() && app->idle(); });
    }
    std::chrono::minutes clockMinutes() const {
        return std::chrono::duration_cast<std::chrono::minutes>(ui.now());
    }

    FakeUi ui;
    TappedUi tapped;
    std::unique_ptr<App> app;
    Schedule schedule;
    ScheduleSettings settings;
    std::vector<ScheduledOutcome> outcomes;
};

// One viewer request per listing, whoever starts it.
std::size_t listings(const site::SampleSite& site) { return site.requestCount(site::viewerPath()); }

TEST(Schedule, RunsTheEditionOnceAtTheSetTimeAndNotAgainOnceSaved) {
    site::SampleSite site(smallPaper());
    const auto out = freshFolder("out");
    ScheduledProgram program(site, out, 6h);
    program.start();

    // From 06:00 this stops at 06:29, a minute short.
    program.ui.advance(29min);
    EXPECT_EQ(listings(site), 0u) << "nothing before 06:30";

    ASSERT_TRUE(program.until(1));
    EXPECT_GE(program.ui.now(), 30min);
    ASSERT_EQ(program.outcomes.size(), 1u);
    EXPECT_EQ(program.outcomes[0].kind, Kind::saved);
    EXPECT_EQ(program.outcomes[0].edition, (Edition{"tsn", "20261212"}));
    const std::size_t tiles = tileRequestCount(site);
    // 2 sections × 2 pages × 42 tiles = 168 tile requests.
    EXPECT_EQ(tiles, 2u * 2u * 42u);
    EXPECT_TRUE(std::filesystem::exists(out / "tsn_20261212.pdf"));
    ASSERT_TRUE(noticeOf(program.outcomes[0]));

    // The rest of the day passes without another run.
    program.ui.advance(std::chrono::hours(23) - program.ui.now());
    EXPECT_EQ(program.outcomes.size(), 1u);
    EXPECT_EQ(listings(site), 1u);

    // Next day at 06:30: the site still shows the same edition, which is
    // saved: listed, not run.
    ASSERT_TRUE(program.until(2));
    EXPECT_EQ(program.outcomes[1].kind, Kind::alreadySaved);
    EXPECT_FALSE(noticeOf(program.outcomes[1]));
    EXPECT_EQ(tileRequestCount(site), tiles);
    EXPECT_EQ(listings(site), 2u);
}

TEST(Schedule, ALateStartRunsAtOnceAndAFailedRunIsTriedAgainLater) {
    site::SiteOptions options = smallPaper();
    // The page is missed on the first run only, so the retry saves the edition.
    options.faultNoMarkerOnce = {"A002"};  // the first run misses a page
    site::SampleSite site(options);
    ScheduledProgram program(site, freshFolder("out"), 9h);
    // The clock starts at 09:00, past 06:30, so the run starts at once.
    program.start();
    ASSERT_TRUE(program.until(1));
    EXPECT_EQ(program.outcomes[0].kind, Kind::willRetry);
    EXPECT_EQ(program.outcomes[0].counts.pagesNotQueued, 1u);
    const auto firstEnded = program.ui.now();

    ASSERT_TRUE(program.until(2));
    EXPECT_EQ(program.outcomes[1].kind, Kind::saved);
    // The retry waits at least retryAfter of virtual time after the failed run ended.
    EXPECT_GE(program.ui.now() - firstEnded, program.settings.retryAfter);
    EXPECT_EQ(program.outcomes[1].tries, 1);
}

TEST(Schedule, GivesUpForTheDayAfterItsTriesAndWaitsForTheUsersRun) {
    site::SiteOptions options = smallPaper();
    // Every run fails this one file, so all three tries fail.
    options.fault404 = {"B001_07"};  // never comes
    site::SampleSite site(options);
    ScheduledProgram program(site, freshFolder("out"), 6h + 30min);

    // The user's own run is under way at 06:30: the schedule waits for it.
    program.app->fetchList(site.url(site::viewerPath()));
    ASSERT_TRUE(program.ui.runUntil([&] { return !program.app->listing(); }));
    program.app->downloadSection(0);
    program.start();

    ASSERT_TRUE(program.until(3));
    ASSERT_EQ(program.outcomes.size(), 3u);
    EXPECT_EQ(program.outcomes[0].kind, Kind::willRetry);
    EXPECT_EQ(program.outcomes[1].kind, Kind::willRetry);
    EXPECT_EQ(program.outcomes[2].kind, Kind::failed);
    EXPECT_EQ(program.outcomes[2].counts.failedFiles, 1u);
    // The schedule's first listing began only once the user's run had ended.
    std::vector<std::size_t> listingsBegan;
    std::optional<std::size_t> usersRunEnded;
    for (std::size_t i = 0; i < program.ui.events.size(); ++i) {
        if (std::holds_alternative<ListingBegan>(program.ui.events[i])) listingsBegan.push_back(i);
        if (!usersRunEnded && std::holds_alternative<EditionRunEnded>(program.ui.events[i])) usersRunEnded = i;
    }
    // Four listings: the user's and the schedule's three tries. The second is the schedule's
    // first, and it must come after the first EditionRunEnded, which is the user's.
    ASSERT_EQ(listingsBegan.size(), 4u);
    ASSERT_TRUE(usersRunEnded);
    EXPECT_GT(listingsBegan[1], *usersRunEnded);
    const auto notice = noticeOf(program.outcomes[2]);
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->body.find("1 个文件下载失败"), std::string::npos) << notice->body;

    // Not again today.
    program.ui.advance(std::chrono::hours(16) - program.ui.now());
    EXPECT_EQ(program.outcomes.size(), 3u);
    EXPECT_EQ(listings(site), 4u);
}

TEST(Schedule, AListingThatFailsCountsAsATry) {
    site::SampleSite site(smallPaper());
    ScheduledProgram program(site, freshFolder("out"), 7h);
    program.settings.viewerAddress = site.url("/cgi-bin/nothing.cgi");
    // With one try, the failed listing alone ends the day with failed, and no tile is ever
    // requested.
    program.settings.tries = 1;
    program.start();
    ASSERT_TRUE(program.until(1));
    EXPECT_EQ(program.outcomes[0].kind, Kind::failed);
    EXPECT_TRUE(program.outcomes[0].failure);
    EXPECT_EQ(tileRequestCount(site), 0u);
}

TEST(Schedule, ARunWhoseEndIsNeverHeardDoesNotHoldItForGood) {
    site::SampleSite site(smallPaper());
    ScheduledProgram program(site, freshFolder("out"), 7h);
    // The tap drops every EditionRunEnded, so the schedule never hears its run end; it must still
    // report an outcome, a retry with cause cancelled, or until(1) would not return true.
    program.tapped.tap = [&](const AppEvent& event) {
        if (!std::holds_alternative<EditionRunEnded>(event)) program.schedule.heard(event);
    };
    program.start();
    ASSERT_TRUE(program.until(1));
    EXPECT_EQ(program.outcomes[0].kind, Kind::willRetry);
    ASSERT_TRUE(program.outcomes[0].failure);
    EXPECT_EQ(program.outcomes[0].failure->cause, Cause::cancelled);
}

}  // namespace
}  // namespace pagiro::test
