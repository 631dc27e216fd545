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
    program.resumeSession(pagiro::defaultSessionFile());
    QApplication::exec();
    program.keepSession();
    return 0;
}
