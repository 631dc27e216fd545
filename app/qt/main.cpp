// Start-up and shut-down of the window program.

#include <cstdio>

#include <QApplication>
#include <QSettings>

#include "app/app.h"
#include "app/qt/qt_ui.h"
#include "app/qt/session_file.h"
#include "app/qt/site_setting.h"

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
    // The tiles land next to the program, as they always have.
    settings.outputFolder = QCoreApplication::applicationDirPath().toStdU16String();

    pagiro::QtUi ui(choice.site->text());
    {
        pagiro::App app(ui, std::move(settings));
        ui.attach(app);
        // The tasks the last run left unfinished are back, paused or failed.
        const QString sessionFile = pagiro::defaultSessionFile();
        const pagiro::SessionLoad load = pagiro::loadSession(sessionFile);
        app.restore(load.session);
        ui.showCentred();
        if (!load.notice.empty()) ui.showNotice(load.notice, "Pagiro");
        QApplication::exec();
        // Nothing App posts from now on runs; its destructor stops fetches,
        // batches and transfers at once.
        ui.beginClosing();
        pagiro::saveSession(sessionFile, app.session());
    }
    return 0;
}
