// How the window answers while it works: the sample site answers every
// request 200 ms late, the program lists the edition and queues a 12-page
// section (or, with --all, every section) while its tiles download, and a
// 10 ms timer on the GUI thread records every gap between two of its runs.
// Prints the longest gap and the 99th percentile against the targets (50 ms
// and 20 ms): a frame is 16.7 ms. Once everything has settled, "删除已完成"
// empties the list, and the gap it makes is printed beside the one that
// deleting the same rows one by one ("删除" on each) makes in a run side by side.
//
//   responsiveness [LATENCY_MS] [--all] [--one-by-one] [sample-site flags]
//   (QT_QPA_PLATFORM=offscreen without a display)
//
// The sample site's flags shape the edition: --sections 6 --pages 12 --all
// queues 72 pages, 3,024 rows.

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/messages.h"
#include "app/qt/qt_ui.h"
#include "tools/sample-site/command_line.h"
#include "tools/sample-site/sample_site.h"

namespace {

const char* const usage =
    "Usage: responsiveness [LATENCY_MS] [--all] [--one-by-one] [sample-site flags]\n"
    "  --all          queue every section (\"批量下载全部版面\") instead of the first one\n"
    "  --one-by-one   empty the list with \"删除\" on each row instead of \"删除已完成\"\n"
    "The other flags are pagiro-sample-site's; --latency-ms defaults to 200 here.\n\n";

struct Gaps {
    double longest = 0;
    double p99 = 0;
    double median = 0;
};

Gaps summarise(std::vector<double> gaps) {
    std::sort(gaps.begin(), gaps.end());
    return {gaps.back(), gaps[static_cast<std::size_t>(0.99 * static_cast<double>(gaps.size() - 1))],
            gaps[gaps.size() / 2]};
}

}  // namespace

int main(int argc, char* argv[]) {
    using Clock = std::chrono::steady_clock;
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);

    bool all = false;
    bool oneByOne = false;
    std::vector<std::string> siteArgs{"--latency-ms", "200", "--quiet"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--all") {
            all = true;
        } else if (arg == "--one-by-one") {
            oneByOne = true;
        } else if (i == 1 && !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
            siteArgs.insert(siteArgs.end(), {"--latency-ms", arg});  // the latency alone, as it always took
        } else {
            siteArgs.push_back(arg);
        }
    }
    pagiro::site::CommandLine command = pagiro::site::parseCommandLine(siteArgs);
    if (command.help || !command.error.empty()) {
        std::fprintf(command.help ? stdout : stderr, "%s%s%s%s", command.error.c_str(),
                     command.error.empty() ? "" : "\n", usage, pagiro::site::commandLineUsage);
        return command.help ? 0 : 2;
    }
    pagiro::site::SiteOptions options = command.options;
    options.port = 0;
    pagiro::site::SampleSite site(options);
    std::size_t expectedTiles = 0;
    for (std::size_t i = 0; i < (all ? site.sections().size() : 1); ++i) {
        expectedTiles += 42 * static_cast<std::size_t>(site.sections()[i].lastPage - site.sections()[i].firstPage + 1);
    }
    const auto out = std::filesystem::temp_directory_path() / "pagiro-responsiveness";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);

    pagiro::AppSettings settings;
    settings.site = *pagiro::parseOrigin(site.origin());
    settings.outputFolder = out;
    pagiro::QtUi ui(site.origin());
    std::vector<double> gaps;
    std::size_t gapsWhileDownloading = 0;
    Clock::time_point started;
    double downloadSeconds = 0;
    std::size_t tiles = 0;
    std::size_t rowsLeft = 0;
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
                if (all) {
                    app.downloadAllSections();
                } else {
                    app.downloadSection(0);
                }
                queued = true;
            }
            if (queued && app.idle() && ui.window().statusText.text().startsWith(
                                            QString::fromUtf8(pagiro::message::allDone.data(),
                                                              static_cast<int>(pagiro::message::allDone.size())))) {
                if (tiles > 0) return;
                tiles = app.tasks().size();
                gapsWhileDownloading = gaps.size();
                downloadSeconds = std::chrono::duration<double>(Clock::now() - started).count();
                if (oneByOne) {
                    std::vector<pagiro::TaskId> ids;
                    for (std::size_t row = 0; row < app.tasks().size(); ++row) ids.push_back(app.tasks().at(row).id);
                    for (const pagiro::TaskId id : ids) app.deleteTask(id);
                } else {
                    app.removeFinishedTasks();
                }
                rowsLeft = app.tasks().size();
                // The view lays the list out anew on its next passes.
                QTimer::singleShot(500, [] { QApplication::quit(); });
            }
        });
        steps.start(50);
        QTimer::singleShot(0, [&] {
            started = Clock::now();
            app.fetchList(site.url(pagiro::site::viewerPath()));
        });
        QTimer::singleShot(std::chrono::minutes(5), [] { QApplication::quit(); });
        QApplication::exec();
        ui.beginClosing();
    }
    std::filesystem::remove_all(out);
    if (gapsWhileDownloading < 2 || gaps.size() <= gapsWhileDownloading) {
        std::fprintf(stderr, "responsiveness: the download did not settle in time\n");
        return 1;
    }
    const Gaps run = summarise({gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gapsWhileDownloading)});
    const Gaps removal = summarise({gaps.begin() + static_cast<std::ptrdiff_t>(gapsWhileDownloading), gaps.end()});
    std::printf("responsiveness: %zu tiles of %s, %d ms latency, %.1f s, %zu runs of a 10 ms timer\n", tiles,
                all ? "every section" : "the first section", options.latencyMs, downloadSeconds,
                gapsWhileDownloading);
    std::printf("  longest gap %6.1f ms  (target <= 50 ms: %.2fx of it)\n", run.longest, run.longest / 50.0);
    std::printf("  99th pct    %6.1f ms  (target <= 20 ms: %.2fx of it)\n", run.p99, run.p99 / 20.0);
    std::printf("  median      %6.1f ms\n", run.median);
    std::printf("%s of %zu rows (%zu left): longest gap %.1f ms  (target <= 50 ms: %.2fx of it)\n",
                oneByOne ? "\"删除\" on each" : "\"删除已完成\"", tiles, rowsLeft, removal.longest,
                removal.longest / 50.0);
    return tiles == expectedTiles && rowsLeft == 0 ? 0 : 1;
}
