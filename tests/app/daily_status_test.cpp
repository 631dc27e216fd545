// The daily run's words beside its tick box and in pagiro-get --archive, and
// the small file that keeps its last run.

#include "app/daily_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace pagiro {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Builds a local clock time from a calendar day and minutes past midnight; on(today, 6h + 31min)
// is 14 December 2026 at 06:31.
LocalTime on(year_month_day day, minutes time) { return LocalTime(local_days(day) + time); }

TEST(DailyStatus, NextRunAndLastOutcomeOverTheDay) {
    const year_month_day today = 2026y / December / 14d;
    const year_month_day yesterday = 2026y / December / 13d;
    // Positional fields are read back later as at, complete, pages, missing and failure; this one
    // is a complete run of 40 pages with nothing missing and no failure text.
    const LastDailyRun doneToday{on(today, 6h + 31min), true, 40, 0, ""};
    const LastDailyRun doneYesterday{on(yesterday, 6h + 31min), true, 40, 0, ""};
    // Not complete, with 3 files missing; the expected text reports the missing count and not a
    // page count.
    const LastDailyRun missingToday{on(today, 6h + 40min), false, 0, 3, ""};
    // A failed run with a failure message; being long before yesterday, its day is written as a
    // month and day instead of today or yesterday.
    const LastDailyRun longAgo{on(2026y / December / 1d, 6h + 31min), false, 0, 0, "无法连接到服务器"};
    struct Case {
        const char* what;
        // The scheduled minute of the day, empty when no timer is installed.
        std::optional<minutes> time;
        // Empty when no run has ever been recorded.
        std::optional<LastDailyRun> last;
        LocalTime now;
        std::string says;
    };
    // Each text has a next-run part and a last-run part, joined by a semicolon. Once today's time
    // has passed with no run since, the next run is due at once; the 0min case shows the due
    // minute itself already counts. With no timer the next-run part is dropped, and with neither a
    // timer nor a run the text is empty.
    const Case cases[] = {
        {"before today's time", 6h + 30min, doneYesterday, on(today, 5h),
         "下次：今天 06:30；上次：昨天 06:31 完成，40 页"},
        {"after today's run", 6h + 30min, doneToday, on(today, 9h), "下次：明天 06:30；上次：今天 06:31 完成，40 页"},
        {"after a run that missed files", 6h + 30min, missingToday, on(today, 23h + 59min),
         "下次：明天 06:30；上次：今天 06:40 缺 3 个文件"},
        {"missed: the time passed without a run", 6h + 30min, doneYesterday, on(today, 8h),
         "下次：马上（今天 06:30 还没有运行）；上次：昨天 06:31 完成，40 页"},
        {"missed, never run", 6h + 30min, std::nullopt, on(today, 8h), "下次：马上（今天 06:30 还没有运行）"},
        {"the minute itself is due", 0min, doneYesterday, on(today, 0min),
         "下次：马上（今天 00:00 还没有运行）；上次：昨天 06:31 完成，40 页"},
        {"a failure long ago", 23h + 59min, longAgo, on(today, 12h),
         "下次：今天 23:59；上次：12月1日 06:31 失败：无法连接到服务器"},
        {"not installed, a last run", std::nullopt, doneToday, on(today, 9h), "上次：今天 06:31 完成，40 页"},
        {"not installed, never run", std::nullopt, std::nullopt, on(today, 9h), ""},
    };
    // Streaming the case name makes a failing expectation say which case broke.
    for (const Case& c : cases) EXPECT_EQ(dailyStatusText(c.time, c.last, c.now), c.says) << c.what;
}

TEST(DailyStatus, TheLastRunReadsBackAndAnythingElseIsRefused) {
    // The failure text holds a tab and a percent sign, and the round trip must bring it back
    // unchanged.
    const LastDailyRun run{on(2026y / December / 14d, 6h + 31min), false, 12, 3, "HTTP 503\t%"};
    const auto back = parseLastDailyRun(formatLastDailyRun(run));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at, run.at);
    EXPECT_EQ(back->complete, run.complete);
    EXPECT_EQ(back->pages, run.pages);
    EXPECT_EQ(back->missing, run.missing);
    EXPECT_EQ(back->failure, run.failure);

    std::string wrongMagic = formatLastDailyRun(run);
    // The formatted text must hold "run\t1"; turning that 1 into 2 gives text that differs only
    // there, and that text must be refused.
    wrongMagic.replace(wrongMagic.find("run\t1"), 5, "run\t2");
    // Also refused: empty text, the first line alone with no fields after it, and 5000 characters
    // of junk.
    for (const std::string& text : {std::string(), std::string("pagiro-daily-run\t1\n"), wrongMagic,
                                    std::string(5000, 'x')}) {
        EXPECT_FALSE(parseLastDailyRun(text)) << text.substr(0, 40);
    }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pagiro-daily-status-" + std::to_string(::getpid()));
    // With a state folder given as the first argument, the file goes under it in
    // pagiro/last-daily-run, and the second argument plays no part.
    const std::filesystem::path file = lastDailyRunFile((folder / "state").c_str(), "/nonexistent");
    EXPECT_EQ(file, folder / "state" / "pagiro" / "last-daily-run");
    // The folder does not exist beforehand, so the write must create it; the timer files below are
    // written into that same folder and rely on it.
    ASSERT_FALSE(writeLastDailyRun(file, run));
    ASSERT_TRUE(readLastDailyRun(file));
    EXPECT_EQ(readLastDailyRun(file)->missing, 3u);

    std::ofstream(folder / "pagiro.timer") << "[Timer]\nOnCalendar=*-*-* 06:05:00\nPersistent=true\n";
    // The OnCalendar time 06:05 comes back as 365 minutes. An hour of 25 is refused, and so is a
    // file that does not exist.
    EXPECT_EQ(installedTimerTime(folder / "pagiro.timer"), 6h + 5min);
    std::ofstream(folder / "odd.timer") << "[Timer]\nOnCalendar=*-*-* 25:05:00\n";
    EXPECT_FALSE(installedTimerTime(folder / "odd.timer"));
    EXPECT_FALSE(installedTimerTime(folder / "none.timer"));
    // The process id in the folder name keeps test runs at the same time apart, and removing the
    // whole folder undoes the write above.
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pagiro
