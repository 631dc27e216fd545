// The load of a progress refresh over 10,000 tasks on the real models and the
// shown list: four cells of every row rewritten. The figures are printed beside
// the same writes into FakeUi's plain vectors, the floor any list has to pay.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "app/qt/qt_ui.h"
#include "qt_test_application.h"
#include "support/fake_ui.h"

namespace pagiro {
namespace {

constexpr int taskCount = 10000;
constexpr int ticks = 10;

// One refresh's texts for a row, different on every tick as for running tasks.
struct TickTexts {
    Text progress, speed, remaining, elapsed;
};

TickTexts textsFor(int tick, int row) {
    const std::string n = std::to_string((tick * 7 + row) % 100);
    return {n + ".50%", n + " KB", "00:00:" + n, "00:01:" + n};
}

double msPerTick(Ui& ui) {
    using Clock = std::chrono::steady_clock;
    Clock::duration total{};
    for (int tick = 0; tick < ticks; ++tick) {
        std::vector<TickTexts> texts;
        texts.reserve(taskCount);
        for (int row = 0; row < taskCount; ++row) texts.push_back(textsFor(tick, row));
        const auto start = Clock::now();
        for (int row = 0; row < taskCount; ++row) {
            const TickTexts& t = texts[static_cast<std::size_t>(row)];
            ui.setCellText(ListId::taskList, row, 2, t.progress);
            ui.setCellText(ListId::taskList, row, 3, t.speed);
            ui.setCellText(ListId::taskList, row, 4, t.remaining);
            ui.setCellText(ListId::taskList, row, 5, t.elapsed);
        }
        total += Clock::now() - start;
        ui.processEvents();  // the repaint, outside the tick
    }
    return std::chrono::duration<double, std::milli>(total).count() / ticks;
}

TEST(ProgressLoad, TenThousandTasksPerTick) {
    QtUi ui{"http://127.0.0.1:8377"};
    ui.window().show();
    ui.setCurrentPage(downloadPage);
    test::FakeUi fake;
    for (int row = 0; row < taskCount; ++row) {
        ui.insertRow(ListId::taskList, std::to_string(row) + ".png");
        fake.insertRow(ListId::taskList, std::to_string(row) + ".png");
    }

    const double window = msPerTick(ui);
    const double vectors = msPerTick(fake);
    std::printf("progress tick over %d tasks: window %.2f ms, plain vectors %.2f ms, ratio %.1f\n", taskCount,
                window, vectors, window / vectors);
    RecordProperty("window_ms_per_tick", std::to_string(window));
    RecordProperty("ratio_to_plain_vectors", std::to_string(window / vectors));

    EXPECT_EQ(ui.cellText(ListId::taskList, taskCount - 1, 2), textsFor(ticks - 1, taskCount - 1).progress);
}

}  // namespace
}  // namespace pagiro
