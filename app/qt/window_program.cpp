/*
 * Owns one App at a time, together with the window-side parts around it: the daily schedule, the
 * disk keeper, the archive tab and a one-minute timer for the daily status line. The constructor
 * wires window signals and App events to these parts, and start() then applies the remembered
 * settings and takes the save folder. Changing the save folder or the site builds a new App and
 * swaps it in through replace(); while tasks remain, refusedWhileBusy stops the change. Installing
 * the daily job writes systemd user units, or, without a systemd user session, shows a cron line.
 */
#include "app/qt/window_program.h"

#include <cstdlib>
#include <system_error>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSaveFile>

#include "app/daily_job.h"
#include "app/daily_status.h"
#include "app/messages.h"
#include "app/qt/archive_columns_setting.h"
#include "app/qt/desktop_notice.h"
#include "app/qt/disk_keeping_setting.h"
#include "app/qt/output_switches.h"
#include "app/qt/qt_text.h"
#include "app/qt/save_folder_setting.h"
#include "app/qt/session_file.h"
#include "app/qt/site_setting.h"
#include "app/qt/trash.h"
#include "base/file_system.h"
#include "pages/thumbnail_cache.h"
#include "text/language_data.h"

namespace pagiro {

namespace {

// The program's one title for its notices.
constexpr std::string_view noticeTitle = message::badAddressTitle;
constexpr std::string_view dailyJobTitle = "安装定时任务";

// The local time of day as the schedule reads it.
LocalTime localNow() {
    // Built from Qt's local date plus milliseconds since midnight; for example, 08:30:15.250 adds
    // 30,615,250 ms to the day.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.date();
    const std::chrono::local_days date{std::chrono::year(day.year()) / day.month() / day.day()};
    return LocalTime(date) + std::chrono::milliseconds(now.time().msecsSinceStartOfDay());
}

std::chrono::sys_days localToday() {
    // Flooring to days gives local midnight. Its day count is taken as a sys_days, so the date is
    // the local calendar day whatever the UTC offset.
    return std::chrono::sys_days(std::chrono::floor<std::chrono::days>(localNow()).time_since_epoch());
}

ScheduleSettings scheduleOf(const DailySetting& daily) {
    ScheduleSettings settings;
    // A daily run with no address counts as off, even when the switch is on.
    settings.enabled = daily.on && !daily.address.isEmpty();
    // For example, 7:45 becomes 465 minutes.
    settings.timeOfDay = std::chrono::minutes(daily.time.hour() * 60 + daily.time.minute());
    settings.viewerAddress = toUtf8(daily.address);
    return settings;
}

std::optional<Failure> writeUnit(const std::filesystem::path& file, const std::string& text) {
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier unit file
    // as it was.
    QSaveFile out(pathToQString(file));
    if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
        !out.commit()) {
        return Failure{Cause::diskError, toUtf8(out.errorString()) + "：" + utf8FromPath(file)};
    }
    return std::nullopt;
}

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    // The lexical test needs no disk. equivalent, given an error_code, returns false instead of
    // throwing when a path does not exist.
    return a.lexically_normal() == b.lexically_normal() || std::filesystem::equivalent(a, b, error);
}

}  // namespace

// The schedule and keeper reach the App through lambdas that dereference app_, which is set only
// by replace() in the body.
WindowProgram::WindowProgram(QSettings& remembered, AppSettings settings)
    : remembered_(remembered),
      ui_(settings.site.text()),
      schedule_(
          ui_, [this]() -> App& { return *app_; }, localNow,
          [this](const ScheduledOutcome& outcome) { tellOutcome(outcome); }),
      keeper_(
          ui_, [this]() -> App& { return *app_; }, localToday, moveToTrash,
          [this](const KeepOutcome& outcome) {
              if (const std::string text = keepOutcomeText(outcome); !text.empty()) {
                  ui_.window().showStatus(toQString(text));
              }
              // The archive is reread only when files were actually moved away.
              if (outcome.files > 0) archive_.refresh();
          }),
      archive_(ui_.window().archiveTab, ui_, thumbnailFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"))),
      lastDailyRunFile_(lastDailyRunFile(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"))) {
    // "下次" turns from today to tomorrow with the clock, not only with events.
    dailyStatusTimer_.setInterval(60'000);
    QObject::connect(&dailyStatusTimer_, &QTimer::timeout, &receiver_, [this] { showDailyStatus(); });
    dailyStatusTimer_.start();
    // The first App is in place before any handler below can reach app_.
    replace(std::make_unique<App>(ui_, std::move(settings)));
    schedule_.listThrough([this](const std::string& address) { ui_.list(address); });
    ui_.onEvent([this](const AppEvent& event) {
        // Every App event goes to both the schedule and the keeper before the archive check.
        schedule_.heard(event);
        keeper_.heard(event);
        // What a run saved shows in the archive at once.
        if (std::holds_alternative<EditionRunEnded>(event)) archive_.refresh();
    });
    QObject::connect(&ui_.window(), &MainWindow::dailyChosen, &receiver_,
                     [this](bool on, const QTime& time) { chooseDaily(on, time); });
    QObject::connect(&ui_.window(), &MainWindow::installTimerChosen, &receiver_, [this] { installDailyJob(); });
    QObject::connect(&ui_.window().diskKeepingBox, &DiskKeepingBox::chosen, &receiver_,
                     [this](bool pdfOnly, bool keepDays, int days) {
                         const DiskKeepingSetting setting{pdfOnly, keepDays, days};
                         rememberDiskKeeping(remembered_, setting);
                         // The new choice is remembered and takes effect in the keeper at once.
                         keeper_.set(setting.keeping());
                     });
    QObject::connect(&ui_.window().archiveTab.columns, &QSplitter::splitterMoved, &receiver_,
                     [this] { rememberArchiveColumns(remembered_, ui_.window().archiveTab.columns); });
    QObject::connect(&ui_.window().tabs, &QTabWidget::currentChanged, &receiver_, [this](int index) {
        // The archive is reread each time its tab is opened.
        if (index == archivePage) archive_.refresh();
    });
    ui_.onOtherSite([this](const Origin& site, const std::string& address) { offerSite(site, address); });
    QObject::connect(&ui_.window(), &MainWindow::saveFolderChosen, &receiver_,
                     [this](const QString& folder) { changeSaveFolder(pathFromQString(folder)); });
    QObject::connect(&ui_.window(), &MainWindow::editionPdfChosen, &receiver_, [this](bool on) {
        app_->setEditionPdf(on);
        editionPdfSwitch.remember(remembered_, on);
    });
    QObject::connect(&ui_.window(), &MainWindow::recogniseTextChosen, &receiver_, [this](bool on) {
        app_->setRecogniseText(on);
        recogniseTextSwitch.remember(remembered_, on);
    });
}

WindowProgram::~WindowProgram() {
    // Nothing App posts from now on runs; its destructor stops fetches,
    // batches and transfers at once.
    ui_.beginClosing();
    app_.reset();
}

void WindowProgram::start() {
    // Columns are restored before the window shows. The save folder is taken after, so a refusal
    // has a window to ask over.
    chooseArchiveColumns(remembered_, ui_.window().archiveTab.columns);
    ui_.showCentred();
    takeSaveFolder();
    const DailySetting daily = pagiro::chooseDaily(remembered_);
    // A remembered address fills the address box only when there is one.
    if (!daily.address.isEmpty()) ui_.window().urlEdit.setText(daily.address);
    ui_.window().showDaily(daily.on, daily.time);
    applyDaily(daily);
    const DiskKeepingSetting keeping = chooseDiskKeeping(remembered_);
    ui_.window().diskKeepingBox.show(keeping.pdfOnly, keeping.keepDays, keeping.days);
    keeper_.set(keeping.keeping());
    turnTextOffWithoutLanguageData();
}

// Without the language data every page would fail to be read: text is off
// for this run, not remembered, and the user told once how to have it.
void WindowProgram::turnTextOffWithoutLanguageData() {
    // Checked only while recognition is on; findLanguageData's horizontal entry decides.
    if (!app_->recogniseText()) return;
    const LanguageData data = findLanguageData();
    if (data.horizontal) return;
    app_->setRecogniseText(false);
    ui_.window().showRecogniseText(false);
    ui_.showNotice(missingLanguageDataNotice(data), "Pagiro");
}

void WindowProgram::chooseDaily(bool on, const QTime& time) {
    // The address is whatever the box holds now, trimmed, not the one the list was made from.
    DailySetting daily{on, time, ui_.window().urlEdit.text().trimmed()};
    rememberDaily(remembered_, daily);
    applyDaily(daily);
}

void WindowProgram::applyDaily(const DailySetting& daily) {
    schedule_.set(scheduleOf(daily));
    showDailyStatus();
}

void WindowProgram::showDailyStatus() {
    const ScheduleSettings& settings = schedule_.settings();
    // When disabled there is no time, so the status has no "next" part.
    const std::optional<std::chrono::minutes> time =
        settings.enabled ? std::optional(settings.timeOfDay) : std::nullopt;
    ui_.window().showDailyStatus(toQString(dailyStatusText(time, readLastDailyRun(lastDailyRunFile_), localNow())));
}

void WindowProgram::tellOutcome(const ScheduledOutcome& outcome) {
    // Kept for pagiro-get --archive and the next start; a file that cannot be
    // written only costs the "上次" part.
    writeLastDailyRun(lastDailyRunFile_, lastRunOf(outcome, localNow()));
    showDailyStatus();
    const std::optional<OutcomeNotice> notice = noticeOf(outcome);
    if (!notice) return;
    ui_.window().showStatus(toQString(notice->body));
    showDesktopNotice(toQString(notice->title), toQString(notice->body));
}

void WindowProgram::installDailyJob() {
    const QTime time = ui_.window().dailyTime.time();
    DailyJob job;
    // The job runs pagiro-get from the same folder as this program.
    job.program = pathFromQString(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pagiro-get")));
    job.site = app_->settings().site.text();
    job.saveFolder = app_->settings().outputFolder;
    job.viewerAddress = toUtf8(ui_.window().urlEdit.text().trimmed());
    job.timeOfDay = std::chrono::minutes(time.hour() * 60 + time.minute());
    // Without a systemd user session, the job becomes a line for cron that the user adds.
    if (!systemdUserSession(std::getenv("XDG_RUNTIME_DIR"))) {
        job.logFile = dailyLogFile(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
        // The line appends to its log: its folder must be there when cron runs it.
        if (const auto failure = makeFolders(job.logFile.parent_path())) {
            ui_.showNotice(message::withCause("无法建立日志文件夹", *failure), dailyJobTitle);
            return;
        }
        // Held as a member so the box outlives this call; a new install replaces the previous box.
        cronLineBox_ = std::make_unique<CronLineBox>(&ui_.window(), toQString(cronAdvice(job)), toQString(cronLine(job)));
        cronLineBox_->open();
        return;
    }
    const std::filesystem::path folder = userUnitFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    const std::string name(dailyJobName);
    // Each step runs only if the one before succeeded, so the first failure is the one reported.
    std::optional<Failure> failure = makeFolders(folder);
    if (!failure) failure = writeUnit(folder / (name + ".service"), serviceUnit(job));
    if (!failure) failure = writeUnit(folder / (name + ".timer"), timerUnit(job));
    if (failure) {
        ui_.showNotice(message::withCause("无法安装定时任务", *failure), dailyJobTitle);
        return;
    }
    // systemctl runs without the window waiting; what it says decides
    // whether the user is told the timer is on.
    enabling_ = std::make_unique<QProcess>();
    QProcess& process = *enabling_;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process, &QProcess::finished, &receiver_,
                     [this, folder, &process](int code, QProcess::ExitStatus status) {
                         // Only a normal exit with code 0 counts as enabled; otherwise the merged
                         // output of systemctl is given as the cause.
                         const bool enabled = status == QProcess::NormalExit && code == 0;
                         ui_.showNotice(enabled ? installedAdvice(folder)
                                                : notEnabledAdvice(folder, toUtf8(QString::fromLocal8Bit(
                                                                               process.readAll()).trimmed())),
                                        dailyJobTitle);
                     });
    QObject::connect(&process, &QProcess::errorOccurred, &receiver_, [this, folder, &process](QProcess::ProcessError error) {
        // A crash still reaches finished with CrashExit, so only a failed start needs a notice of
        // its own.
        if (error == QProcess::FailedToStart) ui_.showNotice(notEnabledAdvice(folder, toUtf8(process.errorString())), dailyJobTitle);
    });
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), toQString(enableCommands())});
}

void WindowProgram::resumeSession(const QString& file) {
    // A save folder that cannot be taken stops the resume before anything is loaded.
    if (app_->lockSaveFolder()) return;
    const SessionLoad load = loadSession(file);
    // Remembered so that keepSession writes back to the same file.
    sessionFile_ = file;
    app_->restore(load.session);
    if (!load.notice.empty()) ui_.showNotice(load.notice, "Pagiro");
}

void WindowProgram::keepSession() {
    // Nothing is written unless a session was resumed.
    if (!sessionFile_.isEmpty()) saveSession(sessionFile_, app_->session());
}

void WindowProgram::replace(std::unique_ptr<App> next) {
    // Detached first, so the window never refers to an App that is being destroyed.
    ui_.detach();
    app_ = std::move(next);  // an old App goes here, idle
    ui_.attach(*app_);
    ui_.window().showSite(toQString(app_->settings().site.text()));
    ui_.window().showSaveFolder(pathToQString(app_->settings().outputFolder));
    ui_.window().showEditionPdf(app_->editionPdf());
    ui_.window().showRecogniseText(app_->recogniseText());
    // The archive follows the new App's save folder.
    archive_.setSaveFolder(app_->settings().outputFolder);
}

void WindowProgram::takeSaveFolder() {
    if (const auto refused = app_->lockSaveFolder()) refuseSaveFolder(app_->settings().outputFolder, *refused);
}

void WindowProgram::refuseSaveFolder(const std::filesystem::path& folder, const Failure& failure) {
    const std::string text = saveFolderRefused(folder, failure);
    ui_.window().showStatus(toQString(text));
    // Choosing "另选保存位置" opens the window's folder chooser; "确定" just closes.
    ui_.ask(text, noticeTitle, QStringLiteral("另选保存位置"), QStringLiteral("确定"),
            [this] { ui_.window().chooseSaveFolder(); });
}

bool WindowProgram::refusedWhileBusy(std::string_view change, bool textsMayGoOn) {
    // With textsMayGoOn, text work still running does not block the change; any other task does.
    if (textsMayGoOn ? app_->idleBesideTexts() : app_->idle()) return false;
    ui_.showNotice("还有任务没有完成：全部完成或删除后才能" + std::string(change) + "。", noticeTitle);
    return true;
}

void WindowProgram::changeSaveFolder(const std::filesystem::path& folder) {
    const AppSettings& current = app_->settings();
    if (sameFolder(folder, current.outputFolder)) {
        // Chosen again: perhaps the program that held it has ended.
        takeSaveFolder();
        return;
    }
    if (refusedWhileBusy("更换保存位置")) return;
    AppSettings settings = current;
    settings.outputFolder = folder;
    settings.editionPdf = app_->editionPdf();
    settings.recogniseText = app_->recogniseText();
    // Taken by the new App before the old one goes: a folder that cannot be
    // used changes nothing.
    auto next = std::make_unique<App>(ui_, std::move(settings));
    // The folder is locked by the new App before the old one is replaced.
    if (const auto refused = next->lockSaveFolder()) {
        refuseSaveFolder(folder, *refused);
        return;
    }
    rememberSaveFolder(remembered_, folder);
    // Read before replace, which detaches the window, so the same address can be listed again
    // afterwards.
    const std::optional<std::string> listed = ui_.listedAddress();
    replace(std::move(next));
    ui_.window().showStatus(QStringLiteral("保存位置：") + pathToQString(folder));
    if (listed) ui_.list(*listed);
}

void WindowProgram::offerSite(const Origin& site, const std::string& address) {
    if (refusedWhileBusy("切换站点", true)) return;
    ui_.ask(switchSiteQuestion(site), noticeTitle, QStringLiteral("切换"), QStringLiteral("不切换"),
            [this, site, address] { switchSite(site, address); });
}

void WindowProgram::switchSite(const Origin& site, const std::string& address) {
    // Checked again because the answer comes later, and tasks may have started since the question.
    if (refusedWhileBusy("切换站点", true)) return;
    AppSettings settings = app_->settings();
    settings.site = site;
    settings.editionPdf = app_->editionPdf();
    settings.recogniseText = app_->recogniseText();
    // The old App lets go of the save folder before the new one takes it.
    ui_.detach();
    app_.reset();
    replace(std::make_unique<App>(ui_, std::move(settings)));
    rememberSite(remembered_, site);
    // A refusal from the new App shows the same question as any other save-folder refusal.
    takeSaveFolder();
    ui_.list(address);
}

}  // namespace pagiro
