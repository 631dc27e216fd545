// The cost of a progress tick over 10,000 tasks in the window: every task
// changes once, as the program's one-second refresh changes them, while the
// task list is on screen. Printed beside two peers run in the same process:
// the same changes with nobody listening (the floor), and with every row
// reported to the view (what the on-screen filter saves). The assertions are
// loose guards only; the figures are in the output.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/qt/main_window.h"
#include "qt_test_application.h"
#include "task_fixture.h"

namespace pagiro {
namespace {

constexpr int taskCount = 10'000;
constexpr int ticks = 15;

using Clock = std::chrono::steady_clock;

void tick(TaskList& list, const std::vector<TaskId>& ids) {
    for (const TaskId id : ids) {
        list.update(id, [](Task& task) {
            task.bytesDone += 4096;
            task.speed = 4096;
            ++task.elapsedSeconds;
        });
    }
}

std::vector<TaskId> fill(TaskList& list) {
    std::vector<Task> tasks = test::numberedTasks(taskCount, TaskState::running);
    for (Task& task : tasks) task.total = 1 << 30;
    return list.add(std::move(tasks));
}

struct Figures {
    double tickMs = 0;   // median
    double paintMs = 0;  // median of the repaint that follows
};

// before each tick; after: the repaint is measured apart.
template <typename Before>
Figures measure(TaskList& list, const std::vector<TaskId>& ids, Before before) {
    std::vector<double> tickTimes, paintTimes;
    for (int i = 0; i < ticks; ++i) {
        before();
        const auto start = Clock::now();
        tick(list, ids);
        const auto ticked = Clock::now();
        QCoreApplication::processEvents();
        const auto painted = Clock::now();
        tickTimes.push_back(std::chrono::duration<double, std::milli>(ticked - start).count());
        paintTimes.push_back(std::chrono::duration<double, std::milli>(painted - ticked).count());
    }
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    return {median(tickTimes), median(paintTimes)};
}

TEST(ProgressTick, TenThousandTasksCostWellUnderAFrame) {
    MainWindow window(QStringLiteral("http://127.0.0.1:8377"));
    TaskList shown;
    const std::vector<TaskId> shownIds = fill(shown);
    window.taskModel.attach(shown);
    window.showCentred();
    window.tabs.setCurrentIndex(downloadPage);
    test::processEventsFor(std::chrono::milliseconds(50));

    TaskList unheard;
    const std::vector<TaskId> unheardIds = fill(unheard);

    const Figures window_ = measure(shown, shownIds, [] {});
    const Figures floor = measure(unheard, unheardIds, [] {});
    const Figures everyRow = measure(shown, shownIds, [&] { window.taskModel.setShownRows(0, taskCount - 1); });

    std::printf(
        "progress tick over %d tasks (median of %d): window %.3f ms + repaint %.3f ms; "
        "no listener %.3f ms; every row reported %.3f ms + repaint %.3f ms; "
        "window/no-listener %.2f, every-row/window %.1f\n",
        taskCount, ticks, window_.tickMs, window_.paintMs, floor.tickMs, everyRow.tickMs, everyRow.paintMs,
        window_.tickMs / floor.tickMs, everyRow.tickMs / window_.tickMs);
    RecordProperty("window_tick_ms", std::to_string(window_.tickMs));
    RecordProperty("window_repaint_ms", std::to_string(window_.paintMs));
    RecordProperty("no_listener_tick_ms", std::to_string(floor.tickMs));

    // Loose: what the window adds to the bare changes stays small, whatever
    // the build (sanitizers slow both alike).
    EXPECT_LT(window_.tickMs, 4 * floor.tickMs + 2.0);
    EXPECT_EQ(shown.at(taskCount - 1).bytesDone, 4096 * 2 * ticks);
}

}  // namespace
}  // namespace pagiro
