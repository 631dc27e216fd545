// The two settings the window changes by itself, through the program as
// main() builds it: the save folder (its default, a choice taken, shown and
// remembered, an unwritable one refused, one another window holds) and the
// site (a viewer address on another site asks first and fetches nothing
// before yes).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include "app/qt/qt_text.h"
#include "app/qt/disk_keeping_setting.h"
#include "app/qt/output_switches.h"
#include "app/qt/save_folder_setting.h"
#include "app/qt/session_file.h"
#include "app/qt/site_setting.h"
#include "app/qt/window_program.h"
#include "qt_test_application.h"
#include "support/raw_http_server.h"
#include "task_fixture.h"
#include "tools/sample-site/sample_site.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The message box the window shows now, if any.
QMessageBox* shownBox(MainWindow& window) {
    // Searches every QMessageBox child of the window and returns the first visible one. Hidden
    // boxes among the children do not count, so a box that has been answered and hidden reads as
    // none.
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible()) return box;
    }
    return nullptr;
}

// Clicks the button whose text matches exactly, so the window's own handler for that button runs.
// Returns false when the box has no such button, and the callers turn that into an assertion
// failure.
bool answer(QMessageBox& box, const QString& button) {
    for (QAbstractButton* b : box.buttons()) {
        if (b->text() == button) {
            b->click();
            return true;
        }
    }
    return false;
}

// Only one dialog child is looked at. An absent or hidden dialog gives null, so callers poll with
// processEventsUntil until it is shown.
QFileDialog* shownDialog(MainWindow& window) {
    QFileDialog* const dialog = window.findChild<QFileDialog*>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// As the user's "Choose" in the dialog, on folder.
void pick(QFileDialog& dialog, const fs::path& folder) {
    // The directory is set before accepting, so the window takes folder as the choice when the
    // dialog is accepted.
    dialog.setDirectory(pathToQString(folder));
    // Protected in QFileDialog; through QDialog it is still its own, as the button calls it.
    static_cast<QDialog&>(dialog).accept();
}

// The folder is held by a program: another one cannot take it.
bool held(const fs::path& folder) {
    // Builds a second App on folder with a loopback site on port 1 and asks it for the save-folder
    // lock. Only a refusal whose cause is fileBusy counts as held, so a free folder and one
    // refused for any other cause both give false.
    QtUi view("http://127.0.0.1:1");
    AppSettings settings;
    settings.site = *parseOrigin("http://127.0.0.1:1");
    settings.outputFolder = folder;
    App other(view, settings);
    const auto refused = other.lockSaveFolder();
    return refused && refused->cause == Cause::fileBusy;
}

// Each test gets a fresh temporary root, and the remembered settings are an ini file inside it.
// Choices stored by one test therefore never reach another test or the user's own settings.
struct Folders : ::testing::Test {
    QTemporaryDir root;
    QSettings remembered{root.filePath(QStringLiteral("pagiro.ini")), QSettings::IniFormat};

    // Only builds a path under the temporary root; nothing is created on disk.
    fs::path folder(const std::string& name) const { return pathFromQString(root.path()) / name; }
    // Writes a regular file named a-file and returns a path beneath it. That folder can never be
    // made, because its parent is a file.
    fs::path underAFile() const {
        std::ofstream(folder("a-file")) << "x";
        return folder("a-file") / "sub";
    }
    // Sets the site, the output folder and a 50 ms pauseBeforeBatch; everything else keeps
    // AppSettings' defaults. The parsed origin is dereferenced unchecked, so site must be a valid
    // origin.
    AppSettings settingsFor(const std::string& site, const fs::path& out) const {
        AppSettings settings;
        settings.site = *parseOrigin(site);
        settings.outputFolder = out;
        settings.pauseBeforeBatch = 50ms;
        return settings;
    }
};

// Order traced by the cases: a remembered folder wins; otherwise the program's folder is used if
// it is the user's own, writable and outside every prefix; otherwise documents/Pagiro is used.
TEST_F(Folders, TheRememberedChoiceElseBesideABuiltProgramInItsUsersFolderElseInTheDocuments) {
    // program and documents are plain temporary folders standing for the executable's folder and
    // the user's documents. documents is never created.
    const fs::path program = folder("bin"), documents = folder("docs");
    fs::create_directories(program);
    // Mode 0555 keeps a non-root user from writing here. It is set back to 0755 at the end so the
    // temporary root can be removed.
    const fs::path readOnly = folder("read-only");
    fs::create_directories(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    // Root writes into any folder, /usr/bin too: only the owner tells a
    // folder of its own from the system's.
    const fs::path othersFolder = folder("others");
    fs::create_directories(othersFolder);
    // Only root may chown, so the case for a folder owned by someone else runs only as root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(othersFolder.c_str(), 65534, 65534), 0);
    }
    // prefix has a bin folder below it, like an install prefix. The opt prefix listed first is
    // never created, so a missing prefix must not prevent a match on the next one.
    const fs::path prefix = folder("usr");
    fs::create_directories(prefix / "bin");
    const std::vector<fs::path> prefixes{folder("opt"), prefix};
    // The two flags drop a case when it cannot hold: root writes into 0555 folders, and only root
    // can give a folder to another owner.
    struct Case {
        fs::path programFolder;
        fs::path expected;
        bool onlyWhenNotRoot = false;
        bool onlyWhenRoot = false;
    };
    // Last case: prefix/bin/../../bin resolves to root/bin, which is program and lies outside usr.
    // It is therefore kept, and it is returned in its unresolved written form.
    const Case cases[] = {
        {program, program},
        {underAFile(), documents / "Pagiro"},
        {folder("missing"), documents / "Pagiro"},
        {readOnly, documents / "Pagiro", true},
        {othersFolder, documents / "Pagiro", false, true},
        {prefix / "bin", documents / "Pagiro"},  // installed, though its user owns it
        {prefix / "bin" / ".." / ".." / "bin", prefix / "bin" / ".." / ".." / "bin"},  // compared once resolved
    };
    for (const Case& c : cases) {
        if ((c.onlyWhenNotRoot && root) || (c.onlyWhenRoot && !root)) continue;
        // Streaming programFolder names the failing case in the test output.
        EXPECT_EQ(chooseSaveFolder(remembered, c.programFolder, documents, prefixes), c.expected) << c.programFolder;
    }
    // The remembered folder is returned even though papers was never created and program is
    // writable.
    rememberSaveFolder(remembered, folder("papers"));
    EXPECT_EQ(chooseSaveFolder(remembered, program, documents, prefixes), folder("papers"));
    ::chmod(readOnly.c_str(), 0755);
}

TEST_F(Folders, TheLockGoesWithTheProgramThatHeldItAndASecondOneLeavesItAlone) {
    // The lock is a file named .pagiro-lock inside the save folder itself.
    const fs::path shared = folder("shared"), lock = shared / ".pagiro-lock";
    {
        WindowProgram first(remembered, settingsFor("http://127.0.0.1:1", shared));
        first.start();
        {
            // The second program on the same folder is refused at start. Destroying it must leave
            // the first program's lock in place.
            WindowProgram second(remembered, settingsFor("http://127.0.0.1:1", shared));
            second.start();  // turned away
        }
        EXPECT_TRUE(fs::exists(lock));
        EXPECT_TRUE(held(shared));
    }
    // Once the holder is destroyed, the lock file is removed and the folder is left empty, with no
    // stray files.
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_TRUE(fs::is_empty(shared));
}

TEST_F(Folders, AFolderChosenInTheDialogIsTakenShownAndRememberedAndTheOldOneLetGo) {
    const fs::path first = folder("first"), second = folder("second");
    fs::create_directories(second);
    WindowProgram program(remembered, settingsFor("http://127.0.0.1:1", first));
    program.start();
    MainWindow& window = program.ui().window();
    // The label's tooltip carries the full path of the save folder.
    EXPECT_EQ(window.saveFolderLabel.toolTip(), pathToQString(first));
    EXPECT_TRUE(held(first));

    window.saveFolderButton.click();
    QFileDialog* dialog = nullptr;
    // The dialog only appears once events run, so the test polls until it is visible.
    ASSERT_TRUE(test::processEventsUntil([&] { return (dialog = shownDialog(window)) != nullptr; }));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // The dialog opens in directory mode at the current save folder.
    EXPECT_EQ(pathFromQString(dialog->directory().absolutePath()), first);
    pick(*dialog, second);

    EXPECT_EQ(program.app().settings().outputFolder, second);
    EXPECT_EQ(window.saveFolderLabel.toolTip(), pathToQString(second));
    // The new folder is held and the old one let go within the same pick.
    EXPECT_TRUE(held(second));
    EXPECT_FALSE(held(first));
    // With empty prefixes and no bin folder, only the remembered choice can produce second here.
    EXPECT_EQ(chooseSaveFolder(remembered, folder("bin"), folder("docs"), {}), second);
    EXPECT_EQ(shownBox(window), nullptr);
}

// "整期 PDF" and "识别文字": on at first, off once unticked, and still off in
// the next window and after another save folder is chosen.
TEST_F(Folders, TheWholePapersPdfAndTextsAreOnUntilUntickedAndStayAsChosen) {
    // Pairs each checkbox member with its App getter, so the same checks run over both switches.
    struct Switch {
        const char* what;
        QCheckBox MainWindow::*box;
        bool (App::*on)() const;
    };
    // Reads both switches from remembered each time it is called, as main does, so the later
    // program sees what the earlier one stored.
    const auto chosen = [&] {
        AppSettings settings = settingsFor("http://127.0.0.1:1", folder("first"));
        settings.editionPdf = editionPdfSwitch.chosen(remembered);
        settings.recogniseText = recogniseTextSwitch.chosen(remembered);
        return settings;
    };
    const std::vector<Switch> switches = {{"整期 PDF", &MainWindow::editionPdfBox, &App::editionPdf},
                                          {"识别文字", &MainWindow::textBox, &App::recogniseText}};
    {
        WindowProgram program(remembered, chosen());
        program.start();
        MainWindow& window = program.ui().window();
        for (const Switch& one : switches) {
            EXPECT_TRUE((window.*one.box).isChecked()) << one.what;
            EXPECT_TRUE((program.app().*one.on)()) << one.what;
            (window.*one.box).click();
            EXPECT_FALSE((program.app().*one.on)()) << one.what;
        }
        fs::create_directories(folder("second"));
        window.saveFolderButton.click();
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(test::processEventsUntil([&] { return (dialog = shownDialog(window)) != nullptr; }));
        pick(*dialog, folder("second"));
        EXPECT_EQ(program.app().settings().outputFolder, folder("second"));
        for (const Switch& one : switches) {
            EXPECT_FALSE((program.app().*one.on)()) << one.what;
            EXPECT_FALSE((window.*one.box).isChecked()) << one.what;
        }
    }
    // A fresh program built from the same remembered settings must start with both switches still
    // unticked.
    WindowProgram again(remembered, chosen());
    again.start();
    for (const Switch& one : switches) {
        EXPECT_FALSE((again.ui().window().*one.box).isChecked()) << one.what;
        EXPECT_FALSE((again.app().*one.on)()) << one.what;
    }
}

// Without the language data the window says once how to get it and runs
// with text off, leaving the user's choice as it was for the next start.
TEST_F(Folders, WithoutLanguageDataTextIsOffForThisRunAndTheUserToldHowToGetIt) {
    // The old value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned.
    const char* before = std::getenv("TESSDATA_PREFIX");
    const std::string kept = before ? before : "";
    // An empty folder as TESSDATA_PREFIX leaves the recogniser without language data.
    fs::create_directories(folder("no-tessdata"));
    ::setenv("TESSDATA_PREFIX", folder("no-tessdata").c_str(), 1);
    {
        AppSettings settings = settingsFor("http://127.0.0.1:1", folder("first"));
        // The remembered choice is on by default, so text recognition starts requested.
        settings.recogniseText = recogniseTextSwitch.chosen(remembered);
        WindowProgram program(remembered, std::move(settings));
        program.start();
        MainWindow& window = program.ui().window();
        EXPECT_FALSE(program.app().recogniseText());
        EXPECT_FALSE(window.textBox.isChecked());
        QMessageBox* const box = shownBox(window);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().contains(QStringLiteral("sudo apt install tesseract-ocr-chi-sim"))) << box->text().toStdString();
        // Exactly one box appears: the notice is given once.
        EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
    }
    // After the window is gone, the stored choice is still on, so being forced off for this run is
    // never written back.
    EXPECT_TRUE(recogniseTextSwitch.chosen(remembered));
    if (before) {
        ::setenv("TESSDATA_PREFIX", kept.c_str(), 1);
    } else {
        ::unsetenv("TESSDATA_PREFIX");
    }
}

TEST_F(Folders, AnUnwritableChoiceIsRefusedWithAMessageAndChangesNothing) {
    const fs::path first = folder("first"), readOnly = folder("read-only");
    fs::create_directories(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    WindowProgram program(remembered, settingsFor("http://127.0.0.1:1", first));
    program.start();
    MainWindow& window = program.ui().window();

    // Root can write into a 0555 folder, so that case is added only for other users.
    std::vector<fs::path> unwritable{underAFile()};
    if (::geteuid() != 0) unwritable.push_back(readOnly);
    for (const fs::path& choice : unwritable) {
        // Emitting the signal directly skips the dialog and feeds the path straight to the
        // window's handler.
        emit window.saveFolderChosen(pathToQString(choice));
        const QString says = window.statusText.fullText();
        EXPECT_TRUE(says.startsWith(QStringLiteral("保存位置无法写入：") + pathToQString(choice))) << says.toStdString();
        QMessageBox* const box = shownBox(window);
        ASSERT_NE(box, nullptr) << choice;
        // The box repeats the status text word for word.
        EXPECT_EQ(box->text(), says);
        ASSERT_TRUE(answer(*box, QStringLiteral("确定")));
        ASSERT_TRUE(test::processEventsUntil([&] { return shownBox(window) == nullptr; }));

        EXPECT_EQ(program.app().settings().outputFolder, first);
        EXPECT_EQ(window.saveFolderLabel.toolTip(), pathToQString(first));
        // A refused choice writes no saveFolder key at all.
        EXPECT_FALSE(remembered.contains(QStringLiteral("saveFolder")));
        // The current folder's lock survives the refused change.
        EXPECT_TRUE(held(first));
    }
    ::chmod(readOnly.c_str(), 0755);
}

TEST_F(Folders, ASecondWindowOnAHeldFolderSaysSoAtOnceAndLetsTheUserChooseAnother) {
    const fs::path shared = folder("shared"), other = folder("other");
    fs::create_directories(other);
    WindowProgram first(remembered, settingsFor("http://127.0.0.1:1", shared));
    first.start();
    WindowProgram second(remembered, settingsFor("http://127.0.0.1:1", shared));
    second.start();
    MainWindow& window = second.ui().window();

    const QString busy = QStringLiteral("保存位置正被另一个 Pagiro 使用：") + pathToQString(shared);
    // The busy notice is in the status bar as soon as start returns. The box may need events to
    // run, hence the poll.
    EXPECT_EQ(window.statusText.fullText(), busy);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(test::processEventsUntil([&] { return (box = shownBox(window)) != nullptr; }));
    EXPECT_EQ(box->text(), busy);
    // Only the refused window shows a box; the holding window is left alone.
    EXPECT_EQ(shownBox(first.ui().window()), nullptr);

    // This button goes straight on to the folder dialog, and the pick takes the other folder for
    // the second window only.
    ASSERT_TRUE(answer(*box, QStringLiteral("另选保存位置")));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::processEventsUntil([&] { return (dialog = shownDialog(window)) != nullptr; }));
    pick(*dialog, other);
    EXPECT_EQ(second.app().settings().outputFolder, other);
    EXPECT_TRUE(held(other));
    EXPECT_EQ(first.app().settings().outputFolder, shared);
}

// Closing with tasks not finished asks first; "不退出" keeps the window,
// "退出" closes it; with nothing unfinished it closes at once.
TEST_F(Folders, ClosingWithUnfinishedTasksAsksFirst) {
    WindowProgram program(remembered, settingsFor("http://127.0.0.1:1", folder("out")));
    program.start();
    MainWindow& window = program.ui().window();
    // Four paused tasks with the last one marked finished leave three unfinished, which is the 3
    // in the question.
    std::vector<Task> tasks = test::numberedTasks(4, TaskState::paused);
    tasks[3].state = TaskState::finished;
    program.app().tasks().add(tasks);

    // The window is closed twice: declining first keeps the window visible, then accepting lets it
    // close.
    for (const QString& choice : {QStringLiteral("不退出"), QStringLiteral("退出")}) {
        window.close();
        QMessageBox* box = nullptr;
        ASSERT_TRUE(test::processEventsUntil([&] { return (box = shownBox(window)) != nullptr; }));
        EXPECT_EQ(box->text(), QStringLiteral("还有未完成的工作：3 个下载任务。退出吗？下次启动会继续"));
        EXPECT_TRUE(window.isVisible());
        ASSERT_TRUE(answer(*box, choice));
        ASSERT_TRUE(test::processEventsUntil([&] { return shownBox(window) == nullptr; }));
    }
    // After 退出, the window hides once events have run.
    EXPECT_TRUE(test::processEventsUntil([&] { return !window.isVisible(); }));

    WindowProgram idle(remembered, settingsFor("http://127.0.0.1:1", folder("other")));
    idle.start();
    // With only finished tasks, close acts at once, with no box and no event loop needed.
    idle.app().tasks().add(test::numberedTasks(2, TaskState::finished));
    idle.ui().window().close();
    EXPECT_FALSE(idle.ui().window().isVisible());
    EXPECT_EQ(shownBox(idle.ui().window()), nullptr);
}

// A site that refuses the connection is named as such in the status bar,
// libcurl's own words only as the detail.
TEST_F(Folders, ASiteThatRefusesTheConnectionIsSaidInChinese) {
    // RefusingPort supplies a loopback port whose connections are refused, giving the listing a
    // connect failure.
    const test::RefusingPort refusing;
    const std::string site = "http://127.0.0.1:" + std::to_string(refusing.port());
    WindowProgram program(remembered, settingsFor(site, folder("out")));
    program.start();
    program.ui().list(site + "/cgi-bin/view.cgi?pub=tsn");
    // The whole status is compared: the Chinese cause comes first, and the library's message
    // appears only inside the brackets.
    const QString says = QStringLiteral("获取出错！（无法连接到服务器：Couldn't connect to server）");
    EXPECT_TRUE(test::processEventsUntil([&] { return program.ui().window().statusText.fullText() == says; }))
        << program.ui().window().statusText.fullText().toStdString();
}

TEST_F(Folders, OnlyTheWindowThatReadTheSessionWritesItEvenOnceTheFolderIsFree) {
    const fs::path shared = folder("shared");
    const QString file = root.filePath(QStringLiteral("session.txt"));
    Session saved;
    saved.saveFolder = shared;
    // The saved session has a single batch and names the shared folder as its save folder.
    saved.batches.push_back(SessionBatch{"http://127.0.0.1:1", Batch{Edition{"tsn", "20261212"},
                                                                    Section{"1", "A", "要闻", "A001", "A012", "", "1"}}});
    ASSERT_TRUE(saveSession(file, saved));

    // Held in a unique_ptr so the first program can be destroyed partway through the test, freeing
    // the folder.
    auto first = std::make_unique<WindowProgram>(remembered, settingsFor("http://127.0.0.1:1", shared));
    first->start();
    first->resumeSession(file);
    WindowProgram second(remembered, settingsFor("http://127.0.0.1:1", shared));
    second.start();
    second.resumeSession(file);  // turned away: it reads nothing
    // The refused program loads no batches from the file.
    EXPECT_TRUE(second.app().session().empty());

    first->keepSession();
    first.reset();  // the folder is free now
    // The folder is free by now, but the second program never read the session, so its keep must
    // not overwrite the file; the file still equals saved.
    second.keepSession();
    EXPECT_EQ(loadSession(file).session, saved);
}

site::SiteOptions quietSite(site::SiteOptions options = {}) {
    // Every sample site in these tests comes through here, so all run with request logging off and
    // the same tileKb.
    options.logRequests = false;
    options.tileKb = 8;
    return options;
}

struct Sites : Folders {
    // "获取列表" with the viewer address of site.
    static void paste(WindowProgram& program, const site::SampleSite& site) {
        // Fills the address box and clicks the button, exactly as a user would.
        program.ui().window().urlEdit.setText(toQString(site.url(site::viewerPath())));
        program.ui().window().fetchListButton.click();
    }
    static bool listed(WindowProgram& program, const site::SampleSite& site) {
        MainWindow& window = program.ui().window();
        // Waits up to 20 s for both the done status and one row per section of site.
        return test::processEventsUntil(
            [&] {
                return window.statusText.fullText() == QStringLiteral("获取列表完成！") &&
                       window.sectionModel.rowCount() == static_cast<int>(site.sections().size());
            },
            20s);
    }
};

TEST_F(Sites, AnAddressOnAnotherSiteAsksFirstFetchesNothingBeforeYesAndYesMakesItTheSite) {
    // Two sample sites, each with its own origin.
    site::SampleSite here(quietSite()), there(quietSite());
    ASSERT_TRUE(here.running() && there.running());
    WindowProgram program(remembered, settingsFor(here.origin(), folder("out")));
    program.start();
    MainWindow& window = program.ui().window();
    EXPECT_EQ(window.siteLabel.text(), QStringLiteral("站点：") + toQString(here.origin()));
    paste(program, here);
    ASSERT_TRUE(listed(program, here));
    // Taken after the first listing, to show that switching sites later sends nothing more to
    // here.
    const std::size_t hereRequests = here.totalRequests();

    const QString question = toQString(switchSiteQuestion(*parseOrigin(there.origin())));
    // No, then yes.
    for (const QString& reply : {QStringLiteral("不切换"), QStringLiteral("切换")}) {
        paste(program, there);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(test::processEventsUntil([&] { return (box = shownBox(window)) != nullptr; }));
        EXPECT_EQ(box->text(), question);
        // Events run for 200 ms while the question is still open, so any fetch started too early
        // would show up in the request count.
        test::processEventsFor(200ms);
        EXPECT_EQ(there.totalRequests(), 0u);
        ASSERT_TRUE(answer(*box, reply));
        if (reply == QStringLiteral("不切换")) {
            test::processEventsFor(200ms);
            EXPECT_EQ(there.totalRequests(), 0u);
            EXPECT_EQ(program.app().settings().site.text(), here.origin());
            EXPECT_EQ(window.siteLabel.text(), QStringLiteral("站点：") + toQString(here.origin()));
            EXPECT_EQ(window.sectionModel.rowCount(), static_cast<int>(here.sections().size()));
            // Declining writes no site key to the remembered settings.
            EXPECT_FALSE(remembered.contains(QStringLiteral("site")));
        }
    }
    ASSERT_TRUE(listed(program, there));
    EXPECT_GT(there.totalRequests(), 0u);
    EXPECT_EQ(here.totalRequests(), hereRequests);
    EXPECT_EQ(program.app().settings().site.text(), there.origin());
    // Switching the site leaves the save folder and its lock untouched.
    EXPECT_EQ(program.app().settings().outputFolder, folder("out"));
    EXPECT_TRUE(held(folder("out")));
    EXPECT_EQ(window.siteLabel.text(), QStringLiteral("站点：") + toQString(there.origin()));
    // With only the program name as arguments and here as the fallback, there can only come from
    // the remembered site.
    const SiteChoice next = chooseSite({QStringLiteral("pagiro")}, remembered, here.origin());
    ASSERT_TRUE(next.site);
    EXPECT_EQ(next.site->text(), there.origin());
}

TEST_F(Sites, ANewSaveFolderListsTheEditionShownAgain) {
    site::SampleSite here(quietSite());
    ASSERT_TRUE(here.running());
    WindowProgram program(remembered, settingsFor(here.origin(), folder("out")));
    program.start();
    paste(program, here);
    ASSERT_TRUE(listed(program, here));
    // Changing the folder after a listing starts the same listing again; listing() is already true
    // when emit returns.
    emit program.ui().window().saveFolderChosen(pathToQString(folder("elsewhere")));
    EXPECT_EQ(program.app().settings().outputFolder, folder("elsewhere"));
    EXPECT_TRUE(program.app().listing());
    EXPECT_TRUE(listed(program, here));
}

TEST_F(Sites, NeitherChangesWhileSomethingIsInFlight) {
    site::SiteOptions slow = quietSite();
    // Dripping the viewer makes the listing still be running when the changes below are asked for.
    slow.dripViewerMs = 50;
    site::SampleSite here(slow), there(quietSite());
    ASSERT_TRUE(here.running() && there.running());
    WindowProgram program(remembered, settingsFor(here.origin(), folder("out")));
    program.start();
    MainWindow& window = program.ui().window();
    paste(program, here);
    // The listing is under way as soon as the click returns, before any events run.
    ASSERT_TRUE(program.app().listing());

    // Finds the shown box and checks that it ends with change and a full stop. It then closes the
    // box and waits for it to go. Returns false when no box is shown.
    const auto refusedWith = [&](const QString& change) {
        QMessageBox* const box = shownBox(window);
        if (!box) return false;
        const bool says = box->text().endsWith(change + u'。');
        box->close();
        test::processEventsUntil([&] { return shownBox(window) == nullptr; });
        return says;
    };
    emit window.saveFolderChosen(pathToQString(folder("elsewhere")));
    EXPECT_TRUE(refusedWith(QStringLiteral("更换保存位置")));
    EXPECT_EQ(program.app().settings().outputFolder, folder("out"));

    // The button waits for the listing; a batch would not hold it back.
    emit window.listRequested(toQString(there.url(site::viewerPath())));
    EXPECT_TRUE(refusedWith(QStringLiteral("切换站点")));
    EXPECT_EQ(program.app().settings().site.text(), here.origin());
    EXPECT_EQ(there.totalRequests(), 0u);
}

// A recogniser that reads nothing until it is stopped.
class ReadingForEver : public Recogniser {
public:
    // The mutex and condition variable are local, so nothing ever notifies them. With a predicate
    // that is always false, the wait returns only when stop is requested, and the call then
    // reports cancelled.
    std::optional<Failure> recognise(const fs::path&, PageText&, std::stop_token stop) override {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stop, [] { return false; });
        return Failure{Cause::cancelled, {}};
    }
};

// Texts take minutes to read: another site may be chosen meanwhile, once
// the tiles and page images are done.
TEST_F(Sites, TextsBeingReadDoNotHoldASiteSwitch) {
    site::SiteOptions options = quietSite();
    options.sections = 1;
    options.pages = {{1, 1}};
    site::SampleSite here(options), there(quietSite());
    ASSERT_TRUE(here.running() && there.running());
    AppSettings settings = settingsFor(here.origin(), folder("out"));
    // Text recognition is on, but with a recogniser that never finishes, so the texts stay in
    // flight for the rest of the test.
    settings.recogniseText = true;
    settings.recogniser = [] { return std::make_unique<ReadingForEver>(); };
    WindowProgram program(remembered, std::move(settings));
    program.start();
    MainWindow& window = program.ui().window();
    paste(program, here);
    ASSERT_TRUE(listed(program, here));
    emit window.sectionDownloadChosen(0);
    // Waits up to 60 s until only texts remain and the first page image exists.
    ASSERT_TRUE(test::processEventsUntil([&] { return program.app().idleBesideTexts() &&
                                                      fs::exists(folder("out") / here.sections()[0].name / "1.png"); },
                                         60s));
    // Unread texts keep the app from being fully idle, yet the switch below is asked rather than
    // refused.
    EXPECT_FALSE(program.app().idle());
    paste(program, there);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(test::processEventsUntil([&] { return (box = shownBox(window)) != nullptr; }));
    EXPECT_EQ(box->text(), toQString(switchSiteQuestion(*parseOrigin(there.origin()))));
    // The box is closed without an answer, so the site stays as it was.
    box->close();
    test::processEventsUntil([&] { return shownBox(window) == nullptr; });
}

// "只保留 PDF", ticked (and remembered) with the trash at dataHome; a run of
// one section of two pages, to its end.
struct KeepingOnlyPdfs : Sites {
    // The constructor saves XDG_DATA_HOME. The destructor restores it, and isNull tells an unset
    // variable, which is unset again, from an empty one.
    KeepingOnlyPdfs() : dataHome(qgetenv("XDG_DATA_HOME")) {}
    ~KeepingOnlyPdfs() override {
        if (dataHome.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", dataHome);
        }
    }
    // The status the run ends with; the section's folder in section.
    QString run(const fs::path& trashHome, fs::path& section) {
        // The trash is placed under XDG_DATA_HOME, so trashHome decides where moved files go.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(trashHome.string()));
        site::SiteOptions options = quietSite();
        options.sections = 2;
        options.pages = {{1, 2}, {1, 1}};
        site::SampleSite here(options);
        EXPECT_TRUE(here.running());
        WindowProgram program(remembered, settingsFor(here.origin(), folder("out")));
        program.start();
        MainWindow& window = program.ui().window();
        EXPECT_FALSE(window.diskKeepingBox.pdfOnlyBox.isChecked());
        window.diskKeepingBox.pdfOnlyBox.click();
        // Ticking the box stores pdfOnly right away and stores no keepDays.
        EXPECT_TRUE(chooseDiskKeeping(remembered).pdfOnly);
        EXPECT_FALSE(chooseDiskKeeping(remembered).keepDays);
        paste(program, here);
        EXPECT_TRUE(listed(program, here));
        emit window.sectionDownloadChosen(0);
        section = folder("out") / here.sections()[0].name;
        // Waits up to 60 s and then returns the status whether or not the wait succeeded, so
        // callers check the text themselves.
        test::processEventsUntil([&] { return window.statusText.fullText().startsWith(QStringLiteral("只保留 PDF")); }, 60s);
        return window.statusText.fullText();
    }

    // The XDG_DATA_HOME value from before the test, kept for the destructor.
    const QByteArray dataHome;
};

// The page folders go to the trash whole, and nothing else: the record, the
// page images and the PDF stay.
TEST_F(KeepingOnlyPdfs, ACompleteRunsTilesGoToTheTrashAndNothingElse) {
    fs::path section;
    // The count in the status must agree with the tiles counted in the trash below.
    EXPECT_EQ(run(folder("data"), section), QStringLiteral("只保留 PDF：已移到回收站：84 个文件"));
    for (const int page : {1, 2}) {
        // Each page folder is gone entirely, while its page image beside it stays.
        EXPECT_FALSE(fs::exists(section / std::to_string(page)));
        EXPECT_TRUE(fs::is_regular_file(section / (std::to_string(page) + ".png")));
    }
    EXPECT_TRUE(fs::is_regular_file(OutputLayout::recordFile(section)));
    EXPECT_TRUE(fs::is_regular_file(fs::path(section) += ".pdf"));
    // Moved items land in Trash/files under the data home. Only directories may appear there, and
    // only png files inside them.
    const fs::path trash = folder("data") / "Trash" / "files";
    std::size_t folders = 0, tiles = 0;
    for (const auto& entry : fs::directory_iterator(trash)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
        ++folders;
        for (const auto& tile : fs::directory_iterator(entry.path())) {
            EXPECT_EQ(tile.path().extension(), ".png");
            ++tiles;
        }
    }
    EXPECT_EQ(folders, 2u);
    EXPECT_EQ(tiles, 84u);
}

// Where no trash can be made (its folder would be under a file), it is said
// and nothing moves, not even into a folder of Qt's choosing.
TEST_F(KeepingOnlyPdfs, WithoutATrashNothingMoves) {
    fs::path section;
    const QString status = run(underAFile(), section);
    EXPECT_TRUE(status.startsWith(QStringLiteral("只保留 PDF：无法移到回收站，其余未动（"))) << status.toStdString();
    // Each page folder still holds all 42 of its entries, so nothing was moved.
    for (const int page : {1, 2}) EXPECT_EQ(std::distance(fs::directory_iterator(section / std::to_string(page)), {}), 42);
    // Relative paths look in the working directory, so this checks that no trash was made there
    // instead.
    EXPECT_FALSE(fs::exists("files"));
    EXPECT_FALSE(fs::exists("info"));
}

}  // namespace
}  // namespace pagiro
