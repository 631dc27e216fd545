// How the window answers while it works: the sample site answers every
// request 200 ms late, the program lists the edition and queues a 12-page
// section while its tiles download, and a 10 ms timer on the GUI thread
// records every gap between two of its runs. Prints the longest gap and the
// 99th percentile against the targets (50 ms and 20 ms): a frame is 16.7 ms.
//
//   responsiveness [LATENCY_MS]      (QT_QPA_PLATFORM=offscreen without a display)

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/app.h"
#include "app/messages.h"
#include "app/qt/qt_ui.h"
#include "tools/sample-site/sample_site.h"

int main(int argc, char* argv[]) {
    using Clock = std::chrono::steady_clock;
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int latencyMs = argc > 1 ? std::atoi(argv[1]) : 200;

    pagiro::site::SiteOptions options;
    options.logRequests = false;
    options.latencyMs = latencyMs;
    pagiro::site::SampleSite site(options);
    const auto out = std::filesystem::temp_directory_path() / "pagiro-responsiveness";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);

    pagiro::AppSettings settings;
    settings.site = *pagiro::parseOrigin(site.origin());
    settings.outputFolder = out;
    pagiro::QtUi ui(site.origin());
    std::vector<double> gaps;
    Clock::time_point started;
    std::size_t tiles = 0;
    {
        pagiro::App app(ui, std::move(settings));
        ui.attach(app);
        ui.showCentred();

        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        Clock::time_point last = Clock::now();
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        probe.start(10);

        QTimer steps;
        bool queued = false;
        QObject::connect(&steps, &QTimer::timeout, [&] {
            if (!queued && !app.listing() && !app.sections().empty()) {
                app.downloadSection(0);  // the 12-page section
                queued = true;
            }
            if (queued && app.idle() && ui.window().statusText.text().startsWith(
                                            QString::fromUtf8(pagiro::message::allDone.data(),
                                                              static_cast<int>(pagiro::message::allDone.size())))) {
                tiles = app.tasks().size();
                QApplication::quit();
            }
        });
        steps.start(50);
        QTimer::singleShot(0, [&] {
            started = Clock::now();
            app.fetchList(site.url(pagiro::site::viewerPath()));
        });
        QTimer::singleShot(std::chrono::minutes(3), [] { QApplication::quit(); });
        QApplication::exec();
        ui.beginClosing();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::filesystem::remove_all(out);
    if (gaps.size() < 2) return 1;
    std::sort(gaps.begin(), gaps.end());
    const double longest = gaps.back();
    const double p99 = gaps[static_cast<std::size_t>(0.99 * static_cast<double>(gaps.size() - 1))];
    std::printf("responsiveness: %zu tiles of a 12-page section, %d ms latency, %.1f s, %zu runs of a 10 ms timer\n",
                tiles, latencyMs, seconds, gaps.size());
    std::printf("  longest gap %6.1f ms  (target <= 50 ms: %.2fx of it)\n", longest, longest / 50.0);
    std::printf("  99th pct    %6.1f ms  (target <= 20 ms: %.2fx of it)\n", p99, p99 / 20.0);
    std::printf("  median      %6.1f ms\n", gaps[gaps.size() / 2]);
    return tiles == 12 * 42 ? 0 : 1;
}
