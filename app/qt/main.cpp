// Start-up and shut-down of the window program.

#include <cstdio>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include "app/qt/qt_text.h"
#include "app/qt/save_folder_setting.h"
#include "app/qt/session_file.h"
#include "app/qt/site_setting.h"
#include "app/qt/window_program.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pagiro"));
    QCoreApplication::setApplicationName(QStringLiteral("Pagiro"));

    QSettings remembered;
    const pagiro::SiteChoice choice =
        pagiro::chooseSite(QCoreApplication::arguments(), remembered, PAGIRO_SITE_ORIGIN);
    if (!choice.site) {
        std::fprintf(choice.helpAsked ? stdout : stderr, "%s\n", choice.message.c_str());
        return choice.helpAsked ? 0 : 2;
    }

    pagiro::AppSettings settings;
    settings.site = *choice.site;
    settings.outputFolder = pagiro::chooseSaveFolder(
        remembered, pagiro::pathFromQString(QCoreApplication::applicationDirPath()),
        pagiro::pathFromQString(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));

    pagiro::WindowProgram program(remembered, std::move(settings));
    program.start();
    // The tasks the last run left unfinished are back, paused or failed;
    // only the window that holds its save folder reads and writes the
    // session, so a second window turned away cannot spoil the first's.
    const QString sessionFile = pagiro::defaultSessionFile();
    if (!program.app().lockSaveFolder()) {
        const pagiro::SessionLoad load = pagiro::loadSession(sessionFile);
        program.app().restore(load.session);
        if (!load.notice.empty()) program.ui().showNotice(load.notice, "Pagiro");
    }
    QApplication::exec();
    if (!program.app().lockSaveFolder()) pagiro::saveSession(sessionFile, program.app().session());
    return 0;
}
