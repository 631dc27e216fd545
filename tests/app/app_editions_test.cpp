// What is on disk is known, not guessed: a section folder says which edition
// and section it holds, and a file counts as done only for that edition.

#include "app_fixture.h"

namespace pagiro::test {
namespace {

site::SiteOptions editionOf(const std::string& date) {
    site::SiteOptions options = quietSite();
    options.date = date;
    options.tileKb = 8;
    return options;
}

// Every tile of the section's pages, as this site serves them, is in folder.
void expectTilesOf(const site::SampleSite& site, std::size_t section, const std::filesystem::path& folder) {
    const site::SiteSection& s = site.sections()[section];
    for (int page = s.firstPage; page <= s.lastPage; ++page) {
        for (int tile = 1; tile <= tilesPerPage; ++tile) {
            const auto path = folder / std::to_string(page) / OutputLayout::tileName((tile - 1) / 7, (tile - 1) % 7);
            ASSERT_EQ(fileBytes(path), site.tileBytes(site::pageCode(s, page), tile)) << path;
        }
    }
}

void download(const site::SampleSite& site, const std::filesystem::path& out, std::size_t section,
              std::vector<AppEvent>* events = nullptr) {
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(section);
    ASSERT_TRUE(run.settle());
    ASSERT_TRUE(run.ui.runUntil([&] { return run.app->idle(); }));
    if (events) *events = run.ui.events;
}

TEST(AppEditions, TomorrowsEditionIsFetchedWholeAndTodaysIsKeptAside) {
    const auto out = freshFolder("out");
    site::SampleSite today(editionOf("20261212"));
    site::SampleSite tomorrow(editionOf("20261213"));
    const std::string name = today.sections()[3].name;  // four pages
    download(today, out, 3);
    const auto todaysPdf = fileBytes(out / (name + ".pdf"));

    std::vector<AppEvent> events;
    download(tomorrow, out, 3, &events);

    EXPECT_EQ(tileRequestCount(tomorrow), 4u * 42u);
    expectTilesOf(tomorrow, 3, out / name);
    const std::filesystem::path aside = out / (name + "_20261212");
    expectTilesOf(today, 3, aside);
    EXPECT_EQ(fileBytes(out / (name + "_20261212.pdf")), todaysPdf);
    EXPECT_NE(fileBytes(out / (name + ".pdf")), todaysPdf);
    EXPECT_TRUE(std::filesystem::exists(out / name / "4.png"));
    EXPECT_TRUE(std::filesystem::exists(aside / "4.png"));

    std::vector<FolderMovedAside> moved;
    for (const AppEvent& event : events) {
        if (const auto* m = std::get_if<FolderMovedAside>(&event)) moved.push_back(*m);
    }
    ASSERT_EQ(moved.size(), 2u);  // the folder and its PDF
    EXPECT_EQ(moved[0].moved.from, out / name);
    EXPECT_EQ(moved[0].moved.to, aside);
}

TEST(AppEditions, TheSameEditionAskedAgainRequestsNothing) {
    const auto out = freshFolder("out");
    site::SampleSite site(editionOf("20261212"));
    download(site, out, 3);
    const std::size_t first = tileRequestCount(site);
    std::vector<AppEvent> events;
    download(site, out, 3, &events);
    EXPECT_EQ(tileRequestCount(site), first);
    for (const AppEvent& event : events) EXPECT_FALSE(std::holds_alternative<FolderMovedAside>(event));
}

// Two sections of one name, asked for in two runs: each has its own folder
// and its own tiles.
TEST(AppEditions, TwoSectionsOfOneNameInTwoRunsGetTwoFolders) {
    site::SiteOptions options = editionOf("20261212");
    options.sections = 1;
    options.pages = {{1, 1}};
    options.hostileNames = true;
    site::SampleSite site(options);
    const auto out = freshFolder("out");
    const auto& sections = site.sections();
    std::size_t twin = 1;
    while (twin < sections.size() && sections[twin].name != sections[0].name) ++twin;
    ASSERT_LT(twin, sections.size());

    download(site, out, 0);
    const std::size_t first = tileRequestCount(site);
    download(site, out, twin);

    EXPECT_EQ(tileRequestCount(site), first + 42u);
    expectTilesOf(site, 0, out / sections[0].name);
    expectTilesOf(site, twin, out / (sections[twin].name + "_" + sections[twin].code));
}

// Tomorrow's edition asked for in the same run: the rows of today's tiles,
// whose files were moved aside with their folder, are not fetched again
// from today's addresses; the places get tomorrow's tiles.
TEST(AppEditions, TheNextEditionInTheSameRunFetchesItsOwnTiles) {
    const auto out = freshFolder("out");
    auto today = std::make_unique<site::SampleSite>(editionOf("20261212"));
    ProgramRun run(*today, out);
    run.list(*today);
    run.app->downloadSection(3);
    ASSERT_TRUE(run.settle());
    site::SiteOptions next = editionOf("20261213");
    next.port = today->port();  // the same site, a day later
    today.reset();
    const site::SampleSite tomorrow(next);
    ASSERT_TRUE(tomorrow.running());
    run.list(tomorrow);
    run.app->downloadSection(3);
    ASSERT_TRUE(run.settle());
    EXPECT_EQ(run.countTasks(TaskState::failed), 0u) << run.ui.status();
    expectTilesOf(tomorrow, 3, out / tomorrow.sections()[3].name);
    EXPECT_TRUE(std::filesystem::exists(out / (tomorrow.sections()[3].name + "_20261212")));
}

// Files without a record (an older version's, another tool's) are neither
// trusted nor overwritten: they are kept aside whole.
TEST(AppEditions, FilesWithoutARecordAreKeptAsideWhole) {
    const auto out = freshFolder("out");
    site::SampleSite site(editionOf("20261212"));
    const std::string name = site.sections()[3].name;
    std::filesystem::create_directories(out / name / "1");
    { std::ofstream(out / name / "1" / "0-0.png") << "not this edition"; }

    download(site, out, 3);
    EXPECT_EQ(tileRequestCount(site), 4u * 42u);
    expectTilesOf(site, 3, out / name);
    EXPECT_EQ(fileBytes(out / (name + "_旧") / "1" / "0-0.png"),
              std::vector<std::uint8_t>({'n', 'o', 't', ' ', 't', 'h', 'i', 's', ' ', 'e', 'd', 'i', 't', 'i', 'o', 'n'}));
}

}  // namespace
}  // namespace pagiro::test
