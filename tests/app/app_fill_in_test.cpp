// Asking again fills in: after a restart, queuing a section again fetches only
// what is missing, continues a ".tmp" from its length, and leaves none behind.

#include "app_fixture.h"

namespace pagiro::test {
namespace {

TEST(AppFillIn, ASecondRunFetchesOnlyTheMissingTiles) {
    const auto out = freshFolder("out");
    const std::size_t section = 3;  // D: four pages
    std::string name;
    {
        site::SiteOptions options = quietSite();
        options.fault404 = {"D002_05", "D004_42"};
        site::SampleSite site(options);
        ProgramRun run(site, out);
        run.list(site);
        name = site.sections()[section].name;
        run.app->downloadSection(section);
        ASSERT_TRUE(run.settle());
        ASSERT_EQ(run.countTasks(TaskState::failed), 2u);
    }
    // A ".tmp" of an interrupted run: the first half of a tile.
    site::SampleSite site(quietSite());
    const auto tile = out / name / "3" / "2-2.png";
    const auto bytes = fileBytes(tile);
    ASSERT_FALSE(bytes.empty());
    std::filesystem::remove(tile);
    {
        std::ofstream partial(out / name / "3" / "2-2.png.tmp", std::ios::binary);
        partial.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 2));
    }

    ProgramRun again(site, out);
    again.list(site);
    again.app->downloadSection(section);
    ASSERT_TRUE(again.settle());

    EXPECT_EQ(again.ui.status(), message::allDone);
    EXPECT_EQ(again.countTasks(TaskState::finished), 4u * 42u);
    EXPECT_EQ(tileRequestCount(site), 3u);
    EXPECT_EQ(site.requestCount(site::tilePath(site.sections()[section], 2, 5)), 1u);
    EXPECT_EQ(fileBytes(tile), bytes);
    EXPECT_TRUE(filesEndingIn(out, ".tmp").empty());
    // The pages that were incomplete are assembled now, and so is the section.
    ASSERT_TRUE(again.ui.runUntil([&] { return again.ui.savedSections.size() == 1; }));
    EXPECT_TRUE(std::filesystem::exists(out / name / "2.png"));
    EXPECT_TRUE(std::filesystem::exists(out / (name + ".pdf")));
}

TEST(AppFillIn, AskingAgainInTheSameRunFetchesWhatWasRemovedFromTheDisk) {
    site::SampleSite site(quietSite());
    const auto out = freshFolder("out");
    ProgramRun run(site, out);
    run.list(site);
    const std::size_t section = 4;  // E: four pages
    const std::string name = site.sections()[section].name;
    run.app->downloadSection(section);
    ASSERT_TRUE(run.settle());
    ASSERT_TRUE(run.ui.runUntil([&] { return run.ui.savedSections.size() == 1; }));

    const auto tile = out / name / "2" / "3-3.png";
    const auto bytes = fileBytes(tile);
    std::filesystem::remove(tile);
    std::filesystem::remove(out / name / "2.png");
    std::filesystem::remove(out / (name + ".pdf"));
    site.resetRequestCounts();
    run.app->downloadSection(section);
    ASSERT_TRUE(run.ui.runUntil([&] { return run.ui.savedSections.size() == 2; }));
    ASSERT_TRUE(run.settle());
    EXPECT_EQ(run.ui.status(), message::allDone);

    EXPECT_EQ(run.app->tasks().size(), 4u * 42u);
    EXPECT_EQ(fileBytes(tile), bytes);
    EXPECT_EQ(tileRequestCount(site), 1u);
    EXPECT_TRUE(std::filesystem::exists(out / name / "2.png"));
    EXPECT_TRUE(std::filesystem::exists(out / (name + ".pdf")));
}

}  // namespace
}  // namespace pagiro::test
