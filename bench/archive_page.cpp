// The window's page "归档" over a save folder of a year: 365 editions of 4
// sections of 3 pages (4,380 page images, each a small real PNG; the newest
// two days' 12 at 1400x2000, as a site's pages come). Prints the time from
// the window starting on that page until its calendar is marked and drawn
// (target 200 ms); the longest gap between two runs of a 10 ms GUI timer
// while a chosen day's 12 thumbnails are made (target 50 ms), and again
// while they come from the cache; and the reader of the save folder, per
// edition, at 1, 30 and 365 editions (flat). Asserts nothing.
//
//   archive_page   (QT_QPA_PLATFORM=offscreen without a display)

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "app/qt/qt_text.h"
#include "app/qt/window_program.h"
#include "batch/output_layout.h"
#include "timing.h"
#include "year_of_editions.h"

namespace {

namespace fs = std::filesystem;
using pagiro::bench::Clock;
using pagiro::bench::millisecondsSince;
using pagiro::bench::threadCpuMilliseconds;
constexpr int days = 365;
constexpr int newest = days - 1;

// A page of columns of grey lines, as print looks from afar.
std::string pagePng(int width, int height) {
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    const int columns = 6;
    const int lineHeight = std::max(2, height / 160);
    for (int column = 0; column < columns; ++column) {
        const int left = width * column / columns + width / 60;
        for (int y = height / 12; y < height - height / 20; y += lineHeight * 2) {
            const int length = width / columns - width / 30 - (y * 7 + column * 13) % (width / 20 + 1);
            painter.fillRect(left, y, length, lineHeight, QColor(40 + (y + column) % 60, 40, 40));
        }
    }
    painter.fillRect(width / 20, height / 40, width * 9 / 10, height / 25, QColor(160, 20, 20));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return bytes.toStdString();
}


// Runs the event loop until done() holds (looked at every millisecond) or a
// minute passes; whether it holds.
bool waitFor(const std::function<bool()>& done) {
    const auto start = Clock::now();
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || Clock::now() - start > std::chrono::minutes(1)) loop.quit();
    });
    poll.start(1);
    if (!done()) loop.exec();
    return done();
}

// The longest gap between two runs of a 10 ms timer while it runs.
class GapProbe {
public:
    GapProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
        });
    }
    void start() {
        longest_ = 0;
        last_ = Clock::now();
        timer_.start(10);
    }
    double stop() {
        timer_.stop();
        return std::max(longest_, std::chrono::duration<double, std::milli>(Clock::now() - last_).count());
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const pagiro::test::ScratchFolder scratch("bench-archive-page");
    const fs::path save = scratch.path() / "papers";
    // Thumbnails into a cache of the benchmark's own, empty at the start.
    setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
    QApplication application(argc, argv);

    const std::string small = pagePng(280, 400);
    const std::string large = pagePng(1400, 2000);
    auto start = Clock::now();
    pagiro::bench::makeEditions(save, days, nullptr, small);
    const pagiro::OutputLayout layout(save);
    for (const int day : {newest - 1, newest}) {
        for (int s = 0; s < pagiro::bench::sectionsPerEdition; ++s) {
            for (int page = 1; page <= pagiro::bench::pagesPerSection; ++page) {
                pagiro::test::writeFile(layout.pageImage({pagiro::bench::sectionFolder(save, day, s), page}), large);
            }
        }
    }
    const int pages = days * pagiro::bench::sectionsPerEdition * pagiro::bench::pagesPerSection;
    std::printf("a year: %d editions, %d page images (280x400, %zu bytes; the newest two days' 1400x2000, %zu bytes), "
                "made in %.1f s\n",
                days, pages, small.size(), large.size(), millisecondsSince(start) / 1000);

    QSettings remembered(pagiro::pathToQString(scratch.path() / "pagiro.ini"), QSettings::IniFormat);
    pagiro::AppSettings settings;
    settings.site = *pagiro::parseOrigin("http://127.0.0.1:1");
    settings.outputFolder = save;
    pagiro::WindowProgram program(remembered, settings);
    pagiro::MainWindow& window = program.ui().window();
    pagiro::ArchiveBrowser& page = window.archiveTab;
    const auto thumbnailsIn = [&] {
        int icons = 0;
        for (int row = 0; row < page.dayModel.rowCount(); ++row) {
            icons += page.dayModel.data(page.dayModel.index(row), Qt::DecorationRole).isValid() ? 1 : 0;
        }
        return icons == 12 && !program.archive().busy();
    };

    // The window opened straight onto "归档": the save folder is read as the
    // window starts, and again as the page comes to the front.
    GapProbe probe;
    probe.start();
    start = Clock::now();
    program.start();
    window.tabs.setCurrentIndex(pagiro::archivePage);
    const bool marks = waitFor([&] { return !page.calendar.dateTextFormat().isEmpty(); });
    page.calendar.repaint();
    const double shown = millisecondsSince(start);
    const double openingGap = probe.stop();
    // It opens on the newest day, whose thumbnails are made meanwhile.
    const bool opened = waitFor(thumbnailsIn);
    const double openedTime = millisecondsSince(start);

    // The same timer with nothing to do: what the machine itself makes of it.
    probe.start();
    waitFor([idle = Clock::now()] { return Clock::now() - idle > std::chrono::milliseconds(1500); });
    const double idleGap = probe.stop();

    const QDate newestDay = page.calendar.selectedDate();
    probe.start();
    start = Clock::now();
    const double cpuStart = threadCpuMilliseconds();
    page.calendar.setSelectedDate(newestDay.addDays(-1));
    const bool cold = waitFor(thumbnailsIn);
    const double coldTime = millisecondsSince(start);
    const double coldCpu = threadCpuMilliseconds() - cpuStart;
    const double coldGap = probe.stop();

    probe.start();
    start = Clock::now();
    page.calendar.setSelectedDate(newestDay);
    const bool warm = waitFor(thumbnailsIn);
    const double warmTime = millisecondsSince(start);
    const double warmGap = probe.stop();

    std::printf("window started on \"归档\": calendar marked and drawn in %.0f ms (target <= 200 ms: %.2fx of it); "
                "longest gap of a 10 ms timer meanwhile %.1f ms; the newest day's 12 thumbnails in %.0f ms\n",
                shown, shown / 200, openingGap, openedTime);
    std::printf("a day of 12 1400x2000 pages chosen: 12 thumbnails made in %.0f ms; "
                "longest gap of a 10 ms timer %.1f ms (target <= 50 ms: %.2fx of it; with nothing to do %.1f ms); "
                "the GUI thread's CPU meanwhile %.0f ms\n",
                coldTime, coldGap, coldGap / 50, idleGap, coldCpu);
    std::printf("a day chosen again, its 12 thumbnails from the cache: %.0f ms; longest gap %.1f ms "
                "(target <= 50 ms: %.2fx of it)\n",
                warmTime, warmGap, warmGap / 50);
    pagiro::bench::printReaderCost();
    if (!marks || !opened || !cold || !warm) {
        std::fprintf(stderr, "archive_page: the page did not show everything within a minute\n");
        return 1;
    }
    return 0;
}
