// Nothing is written outside the save folder: a section or page folder that
// is a link to a folder elsewhere is never written through, and a second
// program on the same save folder is turned away.

#include "app_fixture.h"

namespace pagiro::test {
namespace {

TEST(AppSaveFolder, ASectionFolderThatIsALinkElsewhereIsRefusedWithItsCause) {
    site::SampleSite site(quietSite());
    const std::string name = site.sections()[3].name;
    const auto root = freshFolder("root");
    const auto out = root / "out";
    const auto elsewhere = root / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(out);
    std::filesystem::create_directory_symlink(elsewhere, out / name);

    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(3);
    ASSERT_TRUE(run.settle());

    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    const auto refused = run.ui.eventsOf<BatchRefused>();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].failure.cause, Cause::outsideSaveFolder);
    EXPECT_EQ(tileRequestCount(site), 0u);
    EXPECT_EQ(run.ui.status(), std::string(message::allDone) + "（1 个版面没有加入下载）");
}

// A page folder that became a link since the last run is not written
// through: the link is kept aside and the page gets a real folder.
TEST(AppSaveFolder, APageFolderThatIsALinkElsewhereReceivesNothing) {
    const auto root = freshFolder("root");
    const auto out = root / "out";
    const auto elsewhere = root / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::string name;
    {
        site::SiteOptions options = quietSite();
        options.faultNoMarker = {"D002"};
        site::SampleSite site(options);
        name = site.sections()[3].name;
        ProgramRun first(site, out);
        first.list(site);
        first.app->downloadSection(3);
        ASSERT_TRUE(first.settle());
    }
    std::filesystem::create_directory_symlink(elsewhere, out / name / "2");

    site::SampleSite site(quietSite());
    ProgramRun run(site, out);
    run.list(site);
    run.app->downloadSection(3);
    ASSERT_TRUE(run.settle());

    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(run.ui.status(), message::allDone);
    EXPECT_EQ(tileRequestCount(site), 42u);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(out / name / "2")));
    EXPECT_EQ(fileBytes(out / name / "2" / "0-0.png"), site.tileBytes(site::pageCode(site.sections()[3], 2), 1));
    EXPECT_TRUE(std::filesystem::is_symlink(out / name / "2_旧"));
}

TEST(AppSaveFolder, ASecondProgramOnTheSameSaveFolderIsTurnedAway) {
    site::SampleSite site(quietSite());
    const auto out = freshFolder("out");
    ProgramRun first(site, out);
    ASSERT_EQ(first.app->lockSaveFolder(), std::nullopt);
    ProgramRun second(site, out);
    const std::optional<Failure> refused = second.app->lockSaveFolder();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->cause, Cause::fileBusy);

    second.list(site);
    second.app->downloadSection(3);
    ASSERT_TRUE(second.settle());
    EXPECT_EQ(tileRequestCount(site), 0u);
    EXPECT_EQ(second.ui.eventsOf<BatchRefused>().size(), 1u);

    // Once the first has gone, the folder is free again.
    first.app.reset();
    EXPECT_EQ(second.app->lockSaveFolder(), std::nullopt);
}

}  // namespace
}  // namespace pagiro::test
