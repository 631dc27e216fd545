// The lists' columns: each task state's texts, the bar's number, the tooltip,
// and the section list's texts.

#include <gtest/gtest.h>

#include "column_cells.h"

namespace pagiro {
namespace {

using test::sectionCells;
using test::taskCells;

// Builds a task named 0-6.png; a total of -1 stands for a size not yet known, and speed is in
// bytes per second.
Task task(TaskState state, std::int64_t done, std::int64_t total, std::int64_t speed, std::int64_t elapsed) {
    Task t;
    t.name = "0-6.png";
    t.state = state;
    t.bytesDone = done;
    t.total = total;
    t.speed = speed;
    t.elapsedSeconds = elapsed;
    return t;
}

TEST(TaskCells, ShowEachStateAsTheListDoes) {
    struct Case {
        const char* what;
        Task task;
        std::vector<std::string> cells;
    };
    Task failed = task(TaskState::failed, 1024, 4096, 0, 3);
    failed.failure = Failure{Cause::httpStatus, "404"};
    Task failedEarly = task(TaskState::failed, 0, -1, 0, 0);
    failedEarly.failure = Failure{Cause::timeout, {}};
    // Cells are, in order: name, size, percent, speed, time left, time spent and an empty last
    // one. Receiving 1536 of 4096 bytes gives 37.50%; 2560 bytes left at 2048 per second is 1.25
    // s, shown as 00:00:01. At zero speed the time left is --:--:--, and 100 bytes per second
    // shows as 0 KB. A failure's cause fills both the speed and time-left cells.
    const Case cases[] = {
        {"new", task(TaskState::running, 0, -1, 0, 0), {"0-6.png", "", "", " ", "", "00:00:00", ""}},
        {"size known", task(TaskState::running, 0, 4096, 0, 0), {"0-6.png", "4KB", "", " ", "", "00:00:00", ""}},
        {"receiving", task(TaskState::running, 1536, 4096, 2048, 1),
         {"0-6.png", "4KB", "37.50%", "2 KB", "00:00:01", "00:00:01", ""}},
        {"stalled", task(TaskState::running, 1536, 4096, 0, 2),
         {"0-6.png", "4KB", "37.50%", "0 KB", "--:--:--", "00:00:02", ""}},
        {"all bytes, still running", task(TaskState::running, 4096, 4096, 100, 3),
         {"0-6.png", "4KB", "100.00%", "0 KB", "--:--:--", "00:00:03", ""}},
        {"paused before its first second", task(TaskState::paused, 0, 4096, 0, 0),
         {"0-6.png", "4KB", "", " ", " ", "--:--:--", ""}},
        {"paused", task(TaskState::paused, 2048, 4096, 0, 5), {"0-6.png", "4KB", "50.00%", " ", " ", "00:00:05", ""}},
        {"finished", task(TaskState::finished, 4096, 4096, 0, 7), {"0-6.png", "4KB", "100%", " ", " ", "00:00:07", ""}},
        {"finished within its first second", task(TaskState::finished, 4096, 4096, 0, 0),
         {"0-6.png", "4KB", "100%", " ", " ", "00:00:00", ""}},
        {"failed", failed, {"0-6.png", "4KB", "25.00%", "HTTP 404", "HTTP 404", "00:00:03", ""}},
        {"failed before any byte", failedEarly, {"0-6.png", "", "", "超时", "超时", "00:00:00", ""}},
    };
    // The case name tells which state's cells differ.
    for (const Case& c : cases) {
        EXPECT_EQ(taskCells(c.task), c.cells) << c.what;
    }
}

TEST(TaskCells, PercentAndToolTipComeFromTheNumbersAndTheCause) {
    // 1536 of 4096 bytes is 37.5 percent.
    EXPECT_DOUBLE_EQ(*taskPercent(task(TaskState::running, 1536, 4096, 0, 0)), 37.5);
    // An unknown total (-1) gives no percent at all.
    EXPECT_FALSE(taskPercent(task(TaskState::running, 10, -1, 0, 0)));
    // A finished task counts as 100 even with a total of 0.
    EXPECT_DOUBLE_EQ(*taskPercent(task(TaskState::finished, 0, 0, 0, 0)), 100.0);

    // Where the file belongs, whatever the state; a failure's cause first.
    Task running = task(TaskState::running, 0, 0, 0, 0);
    running.section = "要闻";
    running.page = 2;
    running.target = "/out/要闻/2/0-6.png";
    // The section and page line comes first, then the target path.
    EXPECT_EQ(taskToolTip(running), "要闻 第 2 页\n/out/要闻/2/0-6.png");
    Task failed = running;
    failed.state = TaskState::failed;
    failed.failure = Failure{Cause::renameRefused, {}};
    EXPECT_EQ(taskToolTip(failed), "无法改名\n要闻 第 2 页\n/out/要闻/2/0-6.png");
    // Failed without a cause, and a file of no section: nothing made up.
    Task loose = task(TaskState::failed, 0, -1, 0, 0);
    loose.target = "/out/a.png";
    EXPECT_EQ(taskToolTip(loose), "/out/a.png");
}

// The ordinal passed in, 3, is the first cell, ahead of the section's seven fields in order.
TEST(SectionCells, NumberTheSectionsFromOne) {
    const Section section{"1", "A", "要闻", "A001", "A004", "_self", "1"};
    const std::vector<std::string> expected{"3", "1", "A", "要闻", "A001", "A004", "_self", "1"};
    EXPECT_EQ(sectionCells(section, 3), expected);
}

}  // namespace
}  // namespace pagiro
