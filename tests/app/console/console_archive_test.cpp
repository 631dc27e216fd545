// pagiro-get --archive and --search over a save folder made by hand: no site
// is asked, the lines say what is saved and missing, and a search's exit code
// says whether anything was found.

#include "app/daily_status.h"
#include "archive/archive_index.h"
#include "archive/archive_fixture.h"
#include "console_fixture.h"

#include <fstream>

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

// Fixture for the listing and search tests. Each test gets its own scratch save folder holding two
// days of one section written by hand, plus one folder whose record cannot be read.
class ConsoleArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditionRecord today = recordOf("tsn", "20261212", "A", "要闻", 1, 3);
        today.pageImages = {1, 2, 3};
        today.texts = {1, 2};
        // Today's record lists page images 1 to 3 and texts for pages 1 and 2. It sets no section
        // PDF, so the listing reports that PDF as missing.
        const fs::path folder = writeSection(save.path(), "要闻", today, {{1, "今年春耕比往年早。"}, {2, "秋收"}});
        // The record still claims page 3's image, so the "缺 1 页（要闻 3）" line shows the listing
        // checks the disk, not only the record.
        fs::remove(folder / "3.png");
        EditionRecord older = recordOf("tsn", "20261211", "A", "要闻", 1, 1);
        older.pageImages = {1};
        older.texts = {1};
        older.sectionPdf = {1};
        // The older day sits in a date-suffixed folder and has its section PDF, so it lists as
        // "齐全".
        writeSection(save.path(), "要闻_20261211", older, {{1, "春耕开始"}});
        // A folder holding only an unreadable record. It must be named as left out, last, rather
        // than stopping the listing.
        writeFile(save.path() / "坏" / ".pagiro-edition", "damaged");
    }

    Outcome get(std::vector<std::string> args) {
        // Putting "--out" first lets each test pass only the options it is checking.
        args.insert(args.begin(), {"--out", save.path().string()});
        return runGet(std::move(args));
    }

    ScratchFolder save{"console-archive"};
};

TEST_F(ConsoleArchiveTest, ArchiveListsEditionsNewestFirstWithWhatIsMissing) {
    const Outcome listed = get({"--archive"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.outLines(), (std::vector<std::string>{
                                     "2026-12-12 tsn 1 版 3 页 缺 1 页（要闻 3），缺版面 PDF（要闻），文字 2 页",
                                     "2026-12-11 tsn 1 版 1 页 齐全，文字 1 页",
                                     "无法读取记录，未计入：坏",
                                 }));
}

// With a timer installed, the head line says when the daily run comes next
// and how the last whole-edition run ended; the listing follows unchanged.
TEST_F(ConsoleArchiveTest, AnInstalledTimerPutsTheDailyRunAtTheHead) {
    const fs::path config = save.path() / "config", state = save.path() / "state";
    writeFile(config / "systemd" / "user" / "pagiro.timer", "[Timer]\nOnCalendar=*-*-* 06:30:00\nPersistent=true\n");
    // The helper's result is falsy on success. The 40 in this record is what shows up at the end
    // of the head line as "40 页".
    ASSERT_FALSE(writeLastDailyRun(state / "pagiro" / "last-daily-run", {localTimeNow(), true, 40, 0, {}}));
    const char* stateBefore = std::getenv("XDG_STATE_HOME");
    const std::string keptState = stateBefore ? stateBefore : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const Outcome listed = get({"--archive"});
    ::unsetenv("XDG_CONFIG_HOME");
    if (stateBefore) {
        ::setenv("XDG_STATE_HOME", keptState.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
    EXPECT_EQ(listed.code, 0) << listed.err;
    const std::vector<std::string> lines = listed.outLines();
    // Four lines: the head line, then the same three listing lines as without a timer.
    ASSERT_EQ(lines.size(), 4u) << listed.out;
    EXPECT_TRUE(lines[0].starts_with("每天自动下载：下次：")) << lines[0];
    EXPECT_TRUE(contains(lines[0], "；上次：今天 ") && lines[0].ends_with(" 完成，40 页")) << lines[0];
    EXPECT_EQ(lines[1], "2026-12-12 tsn 1 版 3 页 缺 1 页（要闻 3），缺版面 PDF（要闻），文字 2 页");
}

TEST_F(ConsoleArchiveTest, SearchPrintsOneHitALineAndSaysWhenNothingIsFound) {
    const Outcome found = get({"--search", "春耕"});
    EXPECT_EQ(found.code, 0) << found.err;
    EXPECT_EQ(found.outLines(), (std::vector<std::string>{"2026-12-12 tsn 要闻 A001：今年【春耕】比往年早。",
                                                          "2026-12-11 tsn 要闻 A001：【春耕】开始"}));
    // With no index file yet, searching builds one first. The 3 pages are today's texts for pages
    // 1 and 2 plus the older day's page 1.
    EXPECT_TRUE(contains(found.err, "已从记录和文字文件建立索引（3 页）")) << found.err;
    EXPECT_TRUE(fs::is_regular_file(save.path() / archiveIndexName));

    // Only the older page, "春耕开始", holds both words.
    const Outcome both = get({"--search", "春耕", "开始"});  // every word must be there
    EXPECT_EQ(both.code, 0) << both.err;
    EXPECT_EQ(both.outLines().size(), 1u);

    // A word found nowhere and queries that are only a fragment or an operator all end with exit 1
    // and "没有找到". None of them is treated as a wrong command line (exit 2).
    for (const std::string query : {"冬藏", "NEAR(春耕", "\"", "*"}) {
        const Outcome none = get({"--search", query});
        EXPECT_EQ(none.code, 1) << query;
        EXPECT_TRUE(none.out.empty()) << query;
        EXPECT_TRUE(contains(none.err, "没有找到")) << none.err;
    }
}

// A page of hits at a time: --limit, then --offset for the next.
TEST_F(ConsoleArchiveTest, SearchShowsAPageOfHitsAtATime) {
    const Outcome first = get({"--limit", "1", "--search", "春耕"});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.outLines(), std::vector<std::string>{"2026-12-12 tsn 要闻 A001：今年【春耕】比往年早。"});
    // Only one of the two hits was shown, so stderr tells how to ask for the next.
    EXPECT_TRUE(contains(first.err, "--offset 1")) << first.err;
    const Outcome second = get({"--limit=1", "--offset=1", "--search", "春耕"});
    EXPECT_EQ(second.outLines(), std::vector<std::string>{"2026-12-11 tsn 要闻 A001：【春耕】开始"});
    // The second page reaches the last hit, so no further offset is offered.
    EXPECT_FALSE(contains(second.err, "--offset")) << second.err;
    // Offset 2 is past both hits, so nothing is found.
    EXPECT_EQ(get({"--offset", "2", "--search", "春耕"}).code, 1);
}

// --check reads the whole file: damage made by hand that opening does not
// look at is found, the file set aside and the index made anew.
TEST_F(ConsoleArchiveTest, CheckFindsDamageMadeByHandAndReindexMakesItAnew) {
    // Reindexing first makes sure the file exists and is sound before it is damaged.
    ASSERT_EQ(get({"--reindex"}).code, 0);
    const Outcome sound = get({"--check"});
    EXPECT_EQ(sound.code, 0) << sound.err;
    EXPECT_TRUE(contains(sound.out, "全文索引完好")) << sound.out;

    const fs::path file = save.path() / archiveIndexName;
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(fs::file_size(file));
        // The first 4096 bytes are left as they were; a file no longer than that would not be
        // changed at all.
        bytes.seekp(4096);
        for (std::streamoff at = 4096; at < size; ++at) bytes.put(static_cast<char>(at * 7 + 1));
    }
    const Outcome damaged = get({"--check"});
    EXPECT_EQ(damaged.code, 0) << damaged.err;
    EXPECT_TRUE(contains(damaged.out, "已重建")) << damaged.out;
    EXPECT_TRUE(contains(damaged.err, "损坏")) << damaged.err;
    // The damaged file is kept beside the new one under a ".damaged" suffix. The rebuilt index
    // still finds both hits.
    EXPECT_TRUE(fs::is_regular_file(fs::path(file) += ".damaged"));
    EXPECT_EQ(get({"--search", "春耕"}).outLines().size(), 2u);
}

TEST_F(ConsoleArchiveTest, ArchiveAndSearchTakeNoSiteOrSections) {
    // Every case mixes in a site address, a second mode, a section choice, a missing query or a
    // bad number, or uses --limit with --archive. Each must be refused with code 2.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--archive", "http://127.0.0.1:1/cgi-bin/view.cgi"},
             {"--archive", "--search", "春耕"},
             {"--search", "春耕", "--all"},
             {"--search"},
             {"--limit", "0", "--search", "春耕"},
             {"--limit", "ten", "--search", "春耕"},
             {"--offset", "-1", "--search", "春耕"},
             {"--limit", "5", "--archive"},
             {"--reindex", "http://127.0.0.1:1/cgi-bin/view.cgi"},
             {"--check", "--site", "http://127.0.0.1:1"},
         }) {
        EXPECT_EQ(get(args).code, 2) << args.back();
    }
}

// Two days of the sample site saved by pagiro-get itself, then a page image
// deleted by hand: both days listed, newest first, the deleted page named.
TEST(ConsoleArchive, TwoDaysOfTheSiteListedNewestFirstWithAPageDeletedByHand) {
    const auto out = freshFolder("two-days");
    for (const char* date : {"20261211", "20261212"}) {
        site::SiteOptions options = smallSite(2, {{1, 2}, {1, 1}});
        options.date = date;
        site::SampleSite site(options);
        // The second date's run moves the first day's section folders aside for its own.
        const Outcome run = runGet({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)});
        ASSERT_EQ(run.code, 0) << date << run.out << run.err;
    }
    // A one-section site built only for its first section's name. This relies on that name
    // matching the first section of the two-section site.
    const std::string news = site::SampleSite(smallSite(1, {{1, 1}})).sections()[0].name;
    // The folder without a date suffix holds the newer day, so only the 12-12 line should name the
    // deleted page.
    ASSERT_TRUE(fs::remove(out / news / "2.png"));

    const Outcome listed = runGet({"--out", out.string(), "--archive"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    const std::vector<std::string> lines = listed.outLines();
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    // Sections of pages 1–2 and 1–1 give "2 版 3 页".
    EXPECT_TRUE(lines[0].starts_with("2026-12-12 tsn 2 版 3 页 缺 1 页（" + news + " 2）")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("2026-12-11 tsn 2 版 3 页 齐全")) << lines[1];
    EXPECT_TRUE(contains(lines[1], "整期 PDF")) << lines[1];
}

}  // namespace
}  // namespace pagiro::test
