#include "downloads/progress.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "downloads/task_columns.h"
#include "web/charset.h"

namespace pagiro {
namespace {

constexpr int tickMs = 1000;

// Texts of at most 15 bytes stay inside std::string's own buffer, so the tick
// allocates nothing for the cells it writes.
struct ShortText {
    char bytes[24];
    int length = 0;

    void add(char c) { bytes[length++] = c; }
    void add(const char* text) {
        while (*text) add(*text++);
    }
    void addNumber(std::int64_t number) {
        length = static_cast<int>(std::to_chars(bytes + length, bytes + sizeof bytes, number).ptr - bytes);
    }
    void addTwoDigits(std::int64_t number) {
        add(static_cast<char>('0' + number / 10));
        add(static_cast<char>('0' + number % 10));
    }
    Text text() const { return Text(bytes, length); }
};

ShortText hmsText(std::int64_t seconds) {
    ShortText out;
    if (seconds <= 0) {
        // A negative count comes from a file that grew past the size the
        // server announced: no time can be told then either.
        out.add("--:--:--");
        return out;
    }
    out.addTwoDigits(seconds / 3600 % 60);
    out.add(':');
    out.addTwoDigits(seconds / 60 % 60);
    out.add(':');
    out.addTwoDigits(seconds % 60);
    return out;
}

// done * 100 / total rounded half away from zero to two decimals, as
// hundredths of a percent; exact in integers for any real file size.
std::int64_t percentHundredths(std::int64_t done, std::int64_t total) {
    if (done <= std::numeric_limits<std::int64_t>::max() / 20000) {
        return (done * 20000 + total) / (2 * total);
    }
    return std::llround(static_cast<long double>(done) * 10000 / total);
}

const Text& completeText() {
    static const Text text = utf8TextToGbk("任务下载全部完成！");
    return text;
}

Text announcement(int droppedTasks) {
    if (droppedTasks <= 0) return completeText();
    static const Text before = utf8TextToGbk("（");
    static const Text after = utf8TextToGbk(" 个文件下载失败）");
    return completeText() + before + std::to_string(droppedTasks) + after;
}

}  // namespace

void progressTick(AppState& app) {
    Ui& ui = app.ui;
    const int count = static_cast<int>(app.taskTable.size());
    for (int row = 0; row < count; ++row) {
        DownloadTask& task = app.taskTable[row];
        // A finished task is left alone even in the moment after its end was
        // handled and before the engine's thread has let go of the transfer,
        // when doneLength still reports the whole file.
        task.doneBytes = task.state == taskFinished ? 0 : doneLength(task.engine);
        if (task.doneBytes == 0) {
            // Nothing received, paused, finished or never started.
            ui.setCellText(ListId::taskList, row, taskColumn::speed, " ");
            continue;
        }

        // Before the size is known there is no percentage: the column keeps
        // what it shows.
        if (task.totalBytes > 0) {
            ShortText progress;
            const std::int64_t hundredths = percentHundredths(task.doneBytes, task.totalBytes);
            progress.addNumber(hundredths / 100);
            progress.add('.');
            progress.addTwoDigits(hundredths % 100);
            progress.add('%');
            task.progressText.assign(progress.bytes, progress.length);
            ui.setCellText(ListId::taskList, row, taskColumn::progress, task.progressText);
        }

        const std::int64_t bytesPerTick = speed(task.engine);
        ShortText speedText;
        speedText.addNumber((bytesPerTick + 512) / 1024);
        speedText.add(" KB");
        ui.setCellText(ListId::taskList, row, taskColumn::speed, speedText.text());

        const std::int64_t remaining = bytesPerTick == 0 ? 0 : (task.totalBytes - task.doneBytes) / bytesPerTick;
        ui.setCellText(ListId::taskList, row, taskColumn::remaining, hmsText(remaining).text());

        // A task that has received bytes holds a transfer, so its resume data
        // is empty unless a pause has just handed some back.
        if (task.resumeData.empty()) ++task.elapsedSeconds;
        ui.setCellText(ListId::taskList, row, taskColumn::elapsed, hmsText(task.elapsedSeconds).text());
    }
}

void completionTick(AppState& app) {
    Ui& ui = app.ui;
    const int rows = ui.rowCount(ListId::taskList);
    if (rows < 2) return;
    for (int row = 0; row < rows; ++row) {
        if (find(ui.cellText(ListId::taskList, row, taskColumn::progress), "100") == -1) return;
    }
    ui.setTimerPeriod(TimerId::completionTimer, 0);
    app.completionWatchRunning = false;
    ui.setStatusText(0, announcement(app.droppedTaskCount));
}

void startCompletionWatch(AppState& app) {
    if (!app.completionWatchRunning) app.droppedTaskCount = 0;
    app.completionWatchRunning = true;
    app.ui.setTimerPeriod(TimerId::completionTimer, tickMs);
}

Text formatHms(int seconds) { return hmsText(seconds).text(); }

}  // namespace pagiro
