// A restart takes up only what its save folder's records still vouch for:
// the session is its save folder's alone, a page of another edition or off
// the window's site is left out and the user told, and a large session comes
// back at once.

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include <QSettings>
#include <QTemporaryDir>

#include "app/qt/qt_text.h"
#include "app/qt/session_file.h"
#include "app/qt/window_program.h"
#include "base/file_system.h"
#include "batch/edition_record.h"
#include "batch/output_layout.h"
#include "qt_test_application.h"
#include "tools/sample-site/sample_site.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

site::SiteOptions oneSection(const std::string& date, std::set<std::string> fault404 = {}) {
    site::SiteOptions options;
    options.logRequests = false;
    options.tileKb = 8;
    options.sections = 1;
    options.pages = {{1, 1}};
    options.date = date;
    options.fault404 = std::move(fault404);
    return options;
}

struct Restore : ::testing::Test {
    QTemporaryDir root;
    QSettings remembered{root.filePath(QStringLiteral("pagiro.ini")), QSettings::IniFormat};
    const QString sessionFile = root.filePath(QStringLiteral("session.txt"));

    fs::path folder(const std::string& name) const { return pathFromQString(root.path()) / name; }
    AppSettings settingsFor(const site::SampleSite& site, const fs::path& out) const {
        AppSettings settings;
        settings.site = *parseOrigin(site.origin());
        settings.outputFolder = out;
        settings.pauseBeforeBatch = 10ms;
        settings.pauseAfterPage = 10ms;
        return settings;
    }
    // The window lists the site and downloads its first section until
    // everything has settled.
    static void download(WindowProgram& program, const site::SampleSite& site) {
        program.ui().window().urlEdit.setText(toQString(site.url(site::viewerPath())));
        program.ui().window().fetchListButton.click();
        ASSERT_TRUE(test::processEventsUntil([&] { return !program.app().sections().empty(); }, 20s));
        program.app().downloadSection(0);
        ASSERT_TRUE(test::processEventsUntil([&] { return program.app().idle(); }, 30s));
    }
    // A window on out, with the session of an earlier run.
    std::unique_ptr<WindowProgram> restart(const site::SampleSite& site, const fs::path& out) {
        auto program = std::make_unique<WindowProgram>(remembered, settingsFor(site, out));
        program->start();
        program->resumeSession(sessionFile);
        return program;
    }
    static QString status(WindowProgram& program) { return program.ui().window().statusText.text(); }
    static std::size_t tileRequests(const site::SampleSite& site) {
        std::size_t count = 0;
        for (const auto& [path, n] : site.requestCounts()) count += path.find(".png") != std::string::npos ? n : 0;
        return count;
    }
};

// A session whose page was complete but not yet stitched, in old: a window on
// another folder must write nothing there.
TEST_F(Restore, ASessionOfAnotherSaveFolderIsNotTakenUp) {
    site::SampleSite site(oneSection("20261212"));
    const fs::path old = folder("old");
    {
        WindowProgram first(remembered, settingsFor(site, old));
        first.start();
        download(first, site);
    }
    const site::SiteSection& section = site.sections()[0];
    const fs::path sectionFolder = old / pathFromUtf8(section.name);
    const std::vector<std::uint8_t> recordBytes = [&] {
        std::ifstream in(sectionFolder / ".pagiro-edition", std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    const auto record = parseEditionRecord(std::string(recordBytes.begin(), recordBytes.end()));
    ASSERT_TRUE(record);
    Session session;
    session.saveFolder = old;
    const Edition edition{record->publication, record->date};
    session.sections.push_back(SessionSection{sectionFolder, section.name, {1}, edition, record->code});
    SessionPage page{PageKey{sectionFolder, 1}, section.name, {}, edition, record->code, record->tileAddresses.at(1)};
    for (int tile = 0; tile < 42; ++tile) {
        const auto bytes = static_cast<std::int64_t>(fs::file_size(sectionFolder / "1" / OutputLayout::tileName(tile / 7, tile % 7)));
        page.tiles.push_back(SessionTile{tile / 7, tile % 7, site.url(site::tilePath(section, 1, tile + 1)),
                                         TaskState::finished, bytes, bytes, {}});
    }
    session.pages.push_back(page);
    ASSERT_TRUE(saveSession(sessionFile, session));
    fs::remove(sectionFolder / "1.png");
    fs::remove(old / pathFromUtf8(section.name + ".pdf"));

    const auto program = restart(site, folder("new"));
    test::processEventsFor(3s);
    EXPECT_FALSE(fs::exists(sectionFolder / "1.png"));
    EXPECT_FALSE(fs::exists(old / pathFromUtf8(section.name + ".pdf")));
    EXPECT_EQ(program->app().tasks().size(), 0u);
    EXPECT_TRUE(status(*program).contains(QStringLiteral("属于另一个保存位置"))) << status(*program).toStdString();
}

// Yesterday's paused page, after today's edition was saved into the same
// folder (one tile of today failing), and a page whose tiles were asked on
// another site: neither is taken up, nothing of them is fetched, and the
// status bar says so.
TEST_F(Restore, APageOfAnotherEditionOrOffTheSiteIsLeftOut) {
    site::SampleSite yesterday(oneSection("20261212", {"*_05"}));
    struct Case {
        const char* what;
        site::SiteOptions window;
        bool savedToday;  // today's edition saved by another run meanwhile
    };
    const Case cases[] = {
        {"another edition in the folder", oneSection("20261213", {"*_07"}), true},
        {"the tiles on another site", oneSection("20261212"), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path out = folder("out" + std::to_string(i));
        {
            WindowProgram first(remembered, settingsFor(yesterday, out));
            first.start();
            first.resumeSession(sessionFile);  // none yet: this window writes it on closing
            download(first, yesterday);
            first.keepSession();
        }
        site::SampleSite site(c.window);
        if (c.savedToday) {
            WindowProgram cron(remembered, settingsFor(site, out));
            cron.start();
            download(cron, site);
        }
        const std::size_t before = tileRequests(yesterday);
        const std::size_t siteBefore = tileRequests(site);
        const auto program = restart(site, out);
        EXPECT_EQ(program->app().tasks().size(), 0u);
        EXPECT_TRUE(status(*program).contains(QStringLiteral("没有恢复"))) << status(*program).toStdString();
        program->app().startAllTasks();
        test::processEventsUntil([&] { return program->app().idle(); }, 10s);
        EXPECT_EQ(tileRequests(yesterday), before);
        EXPECT_EQ(tileRequests(site), siteBefore);
    }
}

// The section folder moved aside since (by hand, or by a run of another
// edition that was itself moved on): it is made again and the page completes.
TEST_F(Restore, AFolderMovedAsideIsMadeAgainAndItsPagesComplete) {
    site::SampleSite site(oneSection("20261212", {"*_05"}));
    const fs::path out = folder("out");
    {
        WindowProgram first(remembered, settingsFor(site, out));
        first.start();
        first.resumeSession(sessionFile);
        download(first, site);
        first.keepSession();
    }
    const std::string name = site.sections()[0].name;
    fs::rename(out / pathFromUtf8(name), out / pathFromUtf8(name + "_aside"));
    const auto program = restart(site, out);
    ASSERT_EQ(program->app().tasks().size(), 42u);
    EXPECT_TRUE(fs::is_directory(out / pathFromUtf8(name) / "1"));
    program->app().startAllTasks();
    ASSERT_TRUE(test::processEventsUntil([&] { return program->app().idle(); }, 20s));
    // Every tile came again into the folder made anew; the one the site refuses failed as before.
    std::size_t finished = 0;
    for (std::size_t row = 0; row < program->app().tasks().size(); ++row) {
        const Task& task = program->app().tasks().at(row);
        EXPECT_NE(task.failure.value_or(Failure{Cause::httpStatus, "404"}).cause, Cause::diskError) << task.name;
        finished += task.state == TaskState::finished ? 1 : 0;
        if (task.state == TaskState::finished) {
            EXPECT_TRUE(fs::exists(task.target)) << task.name;
        }
    }
    EXPECT_EQ(finished, 41u);
}

// Five thousand pages of paused tiles come back at once: nothing is copied
// per page.
TEST_F(Restore, FiveThousandPagesComeBackInAMoment) {
    constexpr int sections = 6, pagesPerSection = 834;
    site::SampleSite site(oneSection("20261212"));
    const fs::path out = folder("out");
    Session session;
    session.saveFolder = out;
    const Edition edition{"tsn", "20261212"};
    for (int s = 0; s < sections; ++s) {
        const std::string name = "版" + std::to_string(s);
        const std::string code = "S" + std::to_string(s);
        const fs::path sectionFolder = out / pathFromUtf8(name);
        Section section;
        section.name = name;
        section.code = code;
        EditionRecord record = recordFor(edition, section);
        SessionSection saved{sectionFolder, name, {}, edition, code};
        for (int p = 1; p <= pagesPerSection; ++p) {
            const std::string address = "/tiles/" + code + "_" + std::to_string(p) + "_";
            record.tileAddresses[p] = address;
            saved.pages.push_back(p);
            SessionPage page{PageKey{sectionFolder, p}, name, {}, edition, code, address};
            for (int tile = 0; tile < 42; ++tile) {
                const std::string number = (tile < 9 ? "0" : "") + std::to_string(tile + 1);
                page.tiles.push_back(SessionTile{tile / 7, tile % 7, site.origin() + address + number + ".png",
                                                 TaskState::paused, 10, 100, {}});
            }
            session.pages.push_back(std::move(page));
        }
        session.sections.push_back(std::move(saved));
        fs::create_directories(sectionFolder);
        std::ofstream(sectionFolder / ".pagiro-edition", std::ios::binary) << formatEditionRecord(record).value();
    }
    ASSERT_TRUE(saveSession(sessionFile, session));

    const auto cpu = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto started = std::chrono::steady_clock::now();
    const auto cpuStarted = cpu();
    const auto program = restart(site, out);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const auto cpuTook = std::chrono::duration_cast<std::chrono::milliseconds>(cpu() - cpuStarted);
    std::cout << "restoring " << sections * pagesPerSection << " pages (" << program->app().tasks().size()
              << " tiles) took " << took.count() << " ms, " << cpuTook.count() << " ms of CPU" << std::endl;
    EXPECT_EQ(program->app().tasks().size(), std::size_t{sections} * pagesPerSection * 42);
    // Quadratic, it took a minute for 2,000 pages; a loaded machine still stays far below this.
    EXPECT_LT(took, 20s);
}

}  // namespace
}  // namespace pagiro
