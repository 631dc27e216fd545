// QtUi's own work: posted work from other threads, timers, the notice, the
// status bar and the button, and the choice of the site at start-up.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include "app/qt/qt_ui.h"
#include "app/qt/site_setting.h"
#include "qt_test_application.h"

namespace pagiro {
namespace {

using namespace std::chrono_literals;

TEST(Post, WorkFromManyThreadsRunsOnTheGuiThreadInTheOrderEachPostedIt) {
    QtUi ui("http://127.0.0.1:8377");
    constexpr int threads = 4, each = 2000;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> offThread{0};
    const auto gui = std::this_thread::get_id();
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                ui.post([&, t, i] {
                    if (std::this_thread::get_id() != gui) ++offThread;
                    seen[static_cast<std::size_t>(t)].push_back(i);
                });
            }
        });
    }
    for (std::thread& poster : posters) poster.join();
    ASSERT_TRUE(test::processEventsUntil([&] {
        for (const auto& s : seen) {
            if (s.size() < each) return false;
        }
        return true;
    }));
    EXPECT_EQ(offThread, 0);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(each));
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

TEST(Post, OnceClosingQueuedAndLaterWorkIsDropped) {
    QtUi ui("http://127.0.0.1:8377");
    int ran = 0;
    ui.post([&] { ++ran; });
    ASSERT_TRUE(test::processEventsUntil([&] { return ran == 1; }));
    ui.post([&] { ++ran; });
    ui.beginClosing();
    std::thread([&] { ui.post([&] { ++ran; }); }).join();
    ui.post([&] { ++ran; });
    test::processEventsFor(50ms);
    EXPECT_EQ(ran, 1);
}

TEST(Timers, RepeatingOnceAndStoppedByTheirOwnerEvenFromTheirOwnTick) {
    QtUi ui("http://127.0.0.1:8377");
    int repeats = 0, once = 0, selfStopped = 0;
    auto repeating = ui.startTimer(10ms, true, [&] { ++repeats; });
    auto single = ui.startTimer(10ms, false, [&] { ++once; });
    std::unique_ptr<Timer> stopsItself;
    stopsItself = ui.startTimer(10ms, true, [&] {
        ++selfStopped;
        stopsItself.reset();
    });
    ASSERT_TRUE(test::processEventsUntil([&] { return repeats >= 5; }));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(selfStopped, 1);
    repeating.reset();
    const int stoppedAt = repeats;
    test::processEventsFor(50ms);
    EXPECT_EQ(repeats, stoppedAt);
}

TEST(Timers, NoTickOnceClosing) {
    QtUi ui("http://127.0.0.1:8377");
    int ticks = 0;
    auto timer = ui.startTimer(5ms, true, [&] { ++ticks; });
    ui.beginClosing();
    test::processEventsFor(50ms);
    EXPECT_EQ(ticks, 0);
}

TEST(QtUiWindow, TheNoticeDoesNotWaitForTheUser) {
    QtUi ui("http://127.0.0.1:8377");
    ui.showCentred();
    ui.notify(AddressRefused{"http://elsewhere.example/"});  // returns at once
    QMessageBox* box = nullptr;
    ASSERT_TRUE(test::processEventsUntil([&] {
        box = ui.window().findChild<QMessageBox*>();
        return box && box->isVisible();
    }));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("友情提示o(^▽^)o"));
    EXPECT_EQ(box->text(), QStringLiteral("网址输入有误或不支持！"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
    box->buttons().front()->click();
    EXPECT_TRUE(test::processEventsUntil([&] { return !box->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui.window().findChild<QMessageBox*>(), nullptr);
}

// The window's words for what the program tells: the status bar, the
// button, the page in front and the last incomplete page.
TEST(QtUiWindow, EventsBecomeStatusButtonPageAndIncompletePages) {
    QtUi ui("http://127.0.0.1:8377");
    MainWindow& window = ui.window();
    ui.notify(ListingBegan{});
    EXPECT_EQ(window.statusText.text(), QStringLiteral("正在获取网页信息..."));
    EXPECT_FALSE(window.fetchListButton.isEnabled());
    ui.notify(ListingEnded{Failure{Cause::httpStatus, "404"}, ListingStep::viewerPage});
    EXPECT_EQ(window.statusText.text(), QStringLiteral("获取出错！（HTTP 404）"));
    EXPECT_TRUE(window.fetchListButton.isEnabled());
    ui.notify(BatchBegan{});
    EXPECT_EQ(window.tabs.currentIndex(), downloadPage);
    EXPECT_EQ(window.statusText.text(), QStringLiteral("正在读取任务信息..."));

    const PageKey page3{"/tmp/out/要闻", 3};
    ui.notify(PageSettled{PageReport{"要闻", page3, 42, 0, "/tmp/out/要闻/3.png", {}, false}});
    EXPECT_TRUE(window.pageNote.text().isEmpty());
    ui.notify(PageSettled{PageReport{"要闻", PageKey{"/tmp/out/要闻", 4}, 42, 0, {}, Failure{Cause::diskFull, {}}, false}});
    EXPECT_EQ(window.pageNote.text(), QStringLiteral("要闻 第 4 页（无法拼接：磁盘已满）"));
    EXPECT_EQ(window.statusText.text(), QStringLiteral("页面不完整：要闻 第 4 页（无法拼接：磁盘已满）"));

    SettleCounts counts;
    counts.failedFiles = 1;
    counts.pagesNotQueued = 2;
    counts.pagesNotAssembled = 1;
    ui.notify(AllSettled{counts});
    EXPECT_EQ(window.statusText.text(),
              QStringLiteral("任务下载全部完成！（1 个文件下载失败，2 页没有加入下载，1 页无法拼接）"));
}

struct Site : ::testing::Test {
    QTemporaryDir folder;
    QSettings remembered{folder.filePath(QStringLiteral("pagiro.ini")), QSettings::IniFormat};
    const std::string buildDefault = "http://127.0.0.1:8377";

    SiteChoice choose(QStringList arguments) {
        arguments.prepend(QStringLiteral("pagiro"));
        return chooseSite(arguments, remembered, buildDefault);
    }
    static std::string site(const SiteChoice& choice) { return choice.site ? choice.site->text() : "(none)"; }
};

TEST_F(Site, TheCommandLineWinsAndIsRememberedElseTheRememberedElseTheBuildDefault) {
    EXPECT_EQ(site(choose({})), "http://127.0.0.1:8377");
    EXPECT_EQ(site(choose({"--site", "HTTP://News.Example:8080/"})), "http://news.example:8080");
    EXPECT_EQ(site(choose({})), "http://news.example:8080");
    EXPECT_EQ(site(choose({"--site=https://paper.example"})), "https://paper.example");
    EXPECT_EQ(site(choose({})), "https://paper.example");

    remembered.setValue("site", "not an address");
    EXPECT_EQ(site(choose({})), "http://127.0.0.1:8377");
}

TEST_F(Site, ABadCommandLineIsAnErrorAndChangesNothing) {
    choose({"--site", "http://paper.example"});
    for (const QStringList& arguments : {QStringList{"--site", "ftp://paper.example"}, QStringList{"--site", "paper"},
                                         QStringList{"--site"}, QStringList{"--colour"}}) {
        const SiteChoice choice = choose(arguments);
        EXPECT_FALSE(choice.site) << arguments.join(' ').toStdString();
        EXPECT_FALSE(choice.message.empty());
        EXPECT_FALSE(choice.helpAsked);
    }
    EXPECT_EQ(site(choose({})), "http://paper.example");
}

TEST(Program, ABadSiteEndsItWithExitCode2AndAMessage) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PAGIRO_PROGRAM), {QStringLiteral("--site"), QStringLiteral("gopher://x")});
    ASSERT_TRUE(program.waitForFinished(10'000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardError().contains("gopher://x"));
}

}  // namespace
}  // namespace pagiro
