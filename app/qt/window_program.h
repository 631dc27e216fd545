#pragma once
// The window program as main() builds it: the window, the App it shows, and
// the two settings App is built from that the user changes in the window,
// the site and the save folder.
//
// App takes both at construction, so a change builds a new App. That is
// allowed only while App is idle (nothing listing, queuing, running or
// paused): the old App then has nothing in flight to lose, and its list of
// settled tasks goes with it. The section list comes back by listing the
// same address again on the new App.

#include <filesystem>
#include <memory>
#include <string>

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QSettings>

#include "app/app.h"
#include "app/disk_keeper.h"
#include "app/qt/archive_view.h"
#include "app/qt/cron_line_box.h"
#include "app/qt/daily_setting.h"
#include "app/qt/qt_ui.h"
#include "app/schedule.h"

namespace pagiro {

class WindowProgram {
public:
    // settings: the site and the save folder to start with, and everything
    // else, which stays as it is across changes. Changes are remembered in
    // remembered.
    WindowProgram(QSettings& remembered, AppSettings settings);
    // Stops everything at once, as closing the window does.
    ~WindowProgram();
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    // Shows the window and takes the save folder; when it cannot (another
    // Pagiro holds it, the disk refuses), says so at once and offers to
    // choose another.
    void start();

    // The tasks an earlier run left unfinished, back from file, when this
    // window holds its save folder; only the window that read the session
    // writes it again, so a window turned away cannot spoil it, even once the
    // first has closed and its folder is free.
    void resumeSession(const QString& file);
    // On closing: what a restart needs, into the file it was read from.
    void keepSession();

    App& app() { return *app_; }
    QtUi& ui() { return ui_; }

    // What the window asks for ("保存位置", the answer to the site question).
    void changeSaveFolder(const std::filesystem::path& folder);
    void switchSite(const Origin& site, const std::string& address);
    // "每天自动下载": on or off, at what time, for the address shown.
    void chooseDaily(bool on, const QTime& time);
    // "安装定时任务": the systemd user timer, or the cron line where there is
    // no systemd user session.
    void installDailyJob();
    Schedule& schedule() { return schedule_; }
    DiskKeeper& diskKeeper() { return keeper_; }
    ArchiveView& archive() { return archive_; }

private:
    void replace(std::unique_ptr<App> next);
    void offerSite(const Origin& site, const std::string& address);
    void takeSaveFolder();
    void refuseSaveFolder(const std::filesystem::path& folder, const Failure& failure);
    // Says so when the program is busy. Texts being read need not hold a
    // change that keeps the save folder (textsMayGoOn): what they leave
    // unread is read by a later run of the edition.
    bool refusedWhileBusy(std::string_view change, bool textsMayGoOn = false);
    void applyDaily(const DailySetting& daily);
    void tellOutcome(const ScheduledOutcome& outcome);
    void turnTextOffWithoutLanguageData();
    void showDailyStatus();

    QSettings& remembered_;
    QtUi ui_;
    std::unique_ptr<App> app_;
    QString sessionFile_;  // empty unless this window read the session
    Schedule schedule_;
    DiskKeeper keeper_;
    ArchiveView archive_;
    std::filesystem::path lastDailyRunFile_;
    QTimer dailyStatusTimer_;
    std::unique_ptr<QProcess> enabling_;  // systemctl enabling the daily timer
    std::unique_ptr<CronLineBox> cronLineBox_;  // the crontab line, without a systemd user session
    // Receives the window's requests; goes before the window.
    QObject receiver_;
};

}  // namespace pagiro
