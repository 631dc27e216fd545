// QtUi's own work: posted work from other threads, timers, the notice, the
// status bar and the button, and the choice of the site at start-up.

#include <gtest/gtest.h>

#include <algorithm>

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <atomic>
#include <utility>
#include <thread>
#include <vector>

#include "app/qt/qt_text.h"
#include "app/qt/qt_translations.h"
#include "app/qt/qt_ui.h"
#include "app/qt/site_setting.h"
#include "qt_test_application.h"

namespace pagiro {
namespace {

using namespace std::chrono_literals;

// Four threads post 2000 items each. Every item records whether it ran off the GUI thread and
// appends its number to its own thread's vector. Sorted vectors show that each poster's order is
// kept; no order across posters is asserted.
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
    // All 8000 items are queued before the GUI thread runs any of them, because the loop only runs
    // after the joins.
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
    // This second item is still queued when closing begins. It is dropped along with the two
    // posted afterwards, one from another thread and one from this one, so `ran` stays at 1.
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
    // Declared before startTimer so that the tick's lambda can capture it by reference. The tick
    // destroys its own Timer from inside the callback, and the count of 1 shows no tick followed.
    auto single = ui.startTimer(10ms, false, [&] { ++once; });
    std::unique_ptr<Timer> stopsItself;
    stopsItself = ui.startTimer(10ms, true, [&] {
        ++selfStopped;
        stopsItself.reset();
    });
    ASSERT_TRUE(test::processEventsUntil([&] { return repeats >= 5; }));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(selfStopped, 1);
    // Resetting the handle stops the repeating timer; 50 ms at a 10 ms period would otherwise add
    // several ticks.
    repeating.reset();
    const int stoppedAt = repeats;
    test::processEventsFor(50ms);
    EXPECT_EQ(repeats, stoppedAt);
}

TEST(Timers, NoTickOnceClosing) {
    QtUi ui("http://127.0.0.1:8377");
    int ticks = 0;
    auto timer = ui.startTimer(5ms, true, [&] { ++ticks; });
    // The timer object is still alive, but closing begins before the loop ever runs, and no tick
    // reaches the callback afterwards.
    ui.beginClosing();
    test::processEventsFor(50ms);
    EXPECT_EQ(ticks, 0);
}

// Returns the first visible message box among the window's children, or null when none is showing.
QMessageBox* shownBox(QtUi& ui) {
    for (QMessageBox* box : ui.window().findChildren<QMessageBox*>()) {
        if (box->isVisible()) return box;
    }
    return nullptr;
}

// A refused address says why: not an address at all, or not on the site.
TEST(QtUiWindow, TheNoticeSaysWhyTheAddressIsRefusedAndDoesNotWaitForTheUser) {
    QtUi ui("http://127.0.0.1:8377");
    ui.showCentred();
    const std::pair<const char*, QString> cases[] = {
        {"notaurl", QStringLiteral("不是网址：notaurl")},
        {"http://elsewhere.example/", QStringLiteral("网址不在站点 http://127.0.0.1:8377 上：http://elsewhere.example/")},
    };
    for (const auto& [address, says] : cases) {
        // notify returns before the box is shown, so the box is found by polling the loop rather
        // than right after the call.
        ui.notify(AddressRefused{address});  // returns at once
        QMessageBox* box = nullptr;
        ASSERT_TRUE(test::processEventsUntil([&] { return (box = shownBox(ui)) != nullptr; }));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("友情提示o(^▽^)o"));
        EXPECT_EQ(box->text(), says);
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
        box->buttons().front()->click();
        EXPECT_TRUE(test::processEventsUntil([&] { return !box->isVisible(); }));
        // Runs pending deleteLater calls, so the check below shows that the box is deleted once
        // dismissed, not merely hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(ui.window().findChild<QMessageBox*>(), nullptr);
    }
}

// The window's words for what the program tells: the status bar, the
// button, the page in front and the last incomplete page, which comes beside
// the status once the status has moved on from saying it: never twice at once.
TEST(QtUiWindow, EventsBecomeStatusButtonPageAndIncompletePages) {
    QtUi ui("http://127.0.0.1:8377");
    MainWindow& window = ui.window();
    ui.notify(ListingBegan{});
    EXPECT_EQ(window.statusText.fullText(), QStringLiteral("正在获取网页信息..."));
    EXPECT_FALSE(window.fetchListButton.isEnabled());
    // A failed listing re-enables the button that ListingBegan disabled, and its status names the
    // HTTP code.
    ui.notify(ListingEnded{Failure{Cause::httpStatus, "404"}, ListingStep::viewerPage});
    EXPECT_EQ(window.statusText.fullText(), QStringLiteral("获取出错！（HTTP 404）"));
    EXPECT_TRUE(window.fetchListButton.isEnabled());
    ui.notify(BatchBegan{});
    EXPECT_EQ(window.tabs.currentIndex(), downloadPage);
    EXPECT_EQ(window.statusText.fullText(), QStringLiteral("正在读取任务信息..."));

    const PageKey page3{"/tmp/out/要闻", 3};
    // A page settled with an output path adds nothing to the note.
    ui.notify(PageSettled{PageReport{"要闻", page3, 42, 0, "/tmp/out/要闻/3.png"}});
    EXPECT_TRUE(window.pageNote.fullText().isEmpty());
    const PageKey page4{"/tmp/out/要闻", 4};
    ui.notify(OutputFailed{OutputPlace{OutputKind::pageImage, "要闻", page4, {}, "/tmp/out/要闻/4.png"},
                           Failure{Cause::diskFull, {}}});
    // Page 4's output has failed and it settles with an empty path, so the status reports it as
    // incomplete. The note stays empty, since the same text is never shown twice at once.
    ui.notify(PageSettled{PageReport{"要闻", page4, 42, 0, {}}});
    EXPECT_EQ(window.statusText.fullText(), QStringLiteral("页面不完整：要闻 第 4 页（无法拼接：磁盘已满）"));
    EXPECT_TRUE(window.pageNote.fullText().isEmpty());

    SettleCounts counts;
    counts.failedFiles = 1;
    counts.pagesNotQueued = 2;
    // Each nonzero count adds one part to the parentheses: 1 failed file, 2 pages not queued and 1
    // page-image failure. Once the status has moved on, the note takes over the incomplete-page
    // text.
    counts.outputsFailed[static_cast<std::size_t>(OutputKind::pageImage)] = 1;
    ui.notify(AllSettled{counts});
    EXPECT_EQ(window.statusText.fullText(),
              QStringLiteral("任务下载全部完成！（1 个文件下载失败，2 页没有加入下载，1 页无法拼接）"));
    EXPECT_EQ(window.pageNote.fullText(), QStringLiteral("页面不完整：要闻 第 4 页（无法拼接：磁盘已满）"));

    // The same for a folder moved aside.
    const FolderMovedAside moved{"要闻", MovedAside{"/tmp/out/要闻", "/tmp/out/要闻_20261212"}};
    ui.notify(moved);
    const QString movedText = QStringLiteral("另一期的文件已移到一边：/tmp/out/要闻 -> /tmp/out/要闻_20261212");
    EXPECT_EQ(window.statusText.fullText(), movedText);
    EXPECT_NE(window.pageNote.fullText(), movedText);
    // A new status replaces the moved-aside text, so the note takes it up, as it did with the
    // incomplete page.
    ui.notify(PageRequested{"要闻", 1});
    EXPECT_EQ(window.pageNote.fullText(), movedText);
}

// However long, a status text is cut to the bar, whole in its tooltip, and
// the window keeps its width.
TEST(QtUiWindow, ALongStatusIsElidedAndNeverWidensTheWindow) {
    QtUi ui("http://127.0.0.1:8377");
    MainWindow& window = ui.window();
    ui.showCentred();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isVisible(); }));
    const int width = window.width();
    QString folder = QStringLiteral("/home/reader/papers");
    // Eight repeats of the Chinese folder name make the path far longer than the bar's width.
    for (int i = 0; i < 8; ++i) folder += QStringLiteral("/很长的文件夹名字");
    const FolderMovedAside moved{"副刊", MovedAside{toUtf8(folder) + "/副刊.pdf", toUtf8(folder) + "/副刊_20261212.pdf"}};
    ui.notify(moved);
    ui.notify(PageRequested{"副刊", 1});  // the note beside it is as long
    // Gives the layout time to settle before any width is read.
    test::processEventsFor(200ms);
    const QString whole = QStringLiteral("另一期的文件已移到一边：") + folder + QStringLiteral("/副刊.pdf -> ") + folder +
                          QStringLiteral("/副刊_20261212.pdf");
    EXPECT_EQ(window.pageNote.toolTip(), whole);
    EXPECT_NE(window.pageNote.text(), whole);
    // The note is cut with an ellipsis but keeps the whole text in its tooltip. The status, shown
    // once more, is cut to fit its own width.
    EXPECT_TRUE(window.pageNote.text().contains(QStringLiteral("…")));
    ui.notify(moved);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.statusText.toolTip(), whole);
    EXPECT_TRUE(window.statusText.text().startsWith(QStringLiteral("另一期的文件已移到一边")));
    EXPECT_LE(window.statusText.fontMetrics().horizontalAdvance(window.statusText.text()),
              window.statusText.width());
    // Neither the window's width nor its minimum size hint grows to fit the long text.
    EXPECT_EQ(window.width(), width);
    EXPECT_LE(window.minimumSizeHint().width(), width);
}

// The settings live in a fresh temporary folder, so each test starts with nothing remembered.
// choose() prepends a program name as argument 0.
struct Site : ::testing::Test {
    QTemporaryDir folder;
    QSettings remembered{folder.filePath(QStringLiteral("pagiro.ini")), QSettings::IniFormat};
    const std::string buildDefault = "http://127.0.0.1:8377";

    SiteChoice choose(QStringList arguments) {
        arguments.prepend(QStringLiteral("pagiro"));
        return chooseSite(arguments, remembered, buildDefault);
    }
    // Prints "(none)" for a refused choice, so failures read plainly in the test output.
    static std::string site(const SiteChoice& choice) { return choice.site ? choice.site->text() : "(none)"; }
};

TEST_F(Site, TheCommandLineWinsAndIsRememberedElseTheRememberedElseTheBuildDefault) {
    EXPECT_EQ(site(choose({})), "http://127.0.0.1:8377");
    // The scheme and host are lowercased, the trailing slash dropped and the port kept; the choice
    // is then remembered. Both "--site X" and "--site=X" are accepted.
    EXPECT_EQ(site(choose({"--site", "HTTP://News.Example:8080/"})), "http://news.example:8080");
    EXPECT_EQ(site(choose({})), "http://news.example:8080");
    EXPECT_EQ(site(choose({"--site=https://paper.example"})), "https://paper.example");
    EXPECT_EQ(site(choose({})), "https://paper.example");

    // A remembered value that is not an address falls back to the build default.
    remembered.setValue("site", "not an address");
    EXPECT_EQ(site(choose({})), "http://127.0.0.1:8377");
}

TEST_F(Site, ABadCommandLineIsAnErrorAndChangesNothing) {
    // A good site is remembered first, so the final check shows that none of the bad lists
    // replaced it. Each bad list fails with a nonempty message.
    choose({"--site", "http://paper.example"});
    for (const QStringList& arguments : {QStringList{"--site", "ftp://paper.example"}, QStringList{"--site", "paper"},
                                         QStringList{"--site"}, QStringList{"--colour"}}) {
        const SiteChoice choice = choose(arguments);
        EXPECT_FALSE(choice.site) << arguments.join(' ').toStdString();
        EXPECT_FALSE(choice.message.empty());
    }
    EXPECT_EQ(site(choose({})), "http://paper.example");
}

TEST(Program, ABadSiteEndsItWithExitCode2AndAMessage) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Runs the built program on the offscreen platform. The program is expected to exit normally
    // with code 2 and name the refused site on standard error.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PAGIRO_PROGRAM), {QStringLiteral("--site"), QStringLiteral("gopher://x")});
    ASSERT_TRUE(program.waitForFinished(10'000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardError().contains("gopher://x"));
}

// --help and --version are answered on a machine without a display, by the
// real program, before it would need one.
TEST(Program, HelpAndVersionNeedNoDisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    struct Case {
        QStringList arguments;
        QByteArray says;
    };
    const Case cases[] = {
        {{QStringLiteral("--version")}, QByteArray("pagiro " PAGIRO_VERSION "\n")},
        {{QStringLiteral("--help")}, QByteArray("--site <URL>")},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-h")}, QByteArray("--version")},
        {{QStringLiteral("--help-all")}, QByteArray("--site <URL>")},
    };
    for (const Case& c : cases) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PAGIRO_PROGRAM), c.arguments);
        ASSERT_TRUE(program.waitForFinished(10'000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(program.exitCode(), 0) << c.arguments.join(' ').toStdString();
        const QByteArray out = program.readAllStandardOutput();
        // --version must match its whole line exactly, while the other outputs need only contain
        // the expected text.
        EXPECT_TRUE(c.arguments.contains(QStringLiteral("--version")) ? out == c.says : out.contains(c.says))
            << c.arguments.join(' ').toStdString() << ": " << out.toStdString();
    }
}

// Under a Chinese locale the help is Chinese throughout, Qt's own lines
// too; under any other it is English (the program's name aside).
TEST(Program, HelpSpeaksTheLocalesLanguageOnly) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every variable that could override LANG is removed, so LANG alone chooses the language.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    const auto help = [&](const QString& lang) {
        environment.insert(QStringLiteral("LANG"), lang);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PAGIRO_PROGRAM), {QStringLiteral("--help")});
        EXPECT_TRUE(program.waitForFinished(10'000));
        EXPECT_EQ(program.exitCode(), 0);
        return QString::fromUtf8(program.readAllStandardOutput());
    };
    const auto hasChinese = [](const QString& line) {
        // A line counts as Chinese if it has any character in the CJK Unified Ideographs block,
        // U+4E00 to U+9FFF.
        return std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    };

    const QString chinese = help(QStringLiteral("zh_CN.UTF-8"));
    EXPECT_TRUE(chinese.startsWith(QStringLiteral("用法："))) << chinese.toStdString();
    for (const QString& line : chinese.split(u'\n', Qt::SkipEmptyParts)) {
        EXPECT_TRUE(hasChinese(line)) << "an English line: " << line.toStdString();
    }

    const QString english = help(QStringLiteral("C.UTF-8"));
    EXPECT_TRUE(english.startsWith(QStringLiteral("Usage: "))) << english.toStdString();
    for (const QString& line : english.split(u'\n', Qt::SkipEmptyParts)) {
        // In English help, the only line allowed to contain Chinese is the program's display name.
        EXPECT_TRUE(!hasChinese(line) || line == QStringLiteral("Pagiro批量下载")) << "a Chinese line: " << line.toStdString();
    }
}

TEST(Program, QtsOwnTextsAreChinese) {
    QTranslator translator;
    // Once installed, the translator gives Qt's own standard buttons Chinese texts. It is removed
    // afterwards, so later tests in the same process see Qt's untranslated texts.
    ASSERT_TRUE(installQtChinese(translator));
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("t"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QCoreApplication::removeTranslator(&translator);
}

}  // namespace
}  // namespace pagiro
