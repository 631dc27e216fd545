// Start-up and shut-down of the window program.

#include <array>
#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include "app/help_language.h"
#include "app/qt/output_switches.h"
#include "app/qt/qt_text.h"
#include "app/qt/qt_translations.h"
#include "app/qt/save_folder_setting.h"
#include "app/qt/session_file.h"
#include "app/qt/site_setting.h"
#include "app/qt/window_program.h"

namespace {

QStringList rawArguments(int argc, char* argv[]) {
    QStringList arguments;
    // Each argv entry, the program name included, is turned into a QString through the local 8-bit
    // encoding.
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before QApplication, which aborts without a display: under an
    // application without one, which Qt's translations need to be heard.
    {
        // This block is scoped so the core application and its translator are gone before
        // QApplication is made. Only one application object may exist at a time.
        QCoreApplication early(argc, argv);
        QTranslator qtHelp;
        const bool chinese = pagiro::chineseLocale();
        if (chinese) pagiro::installQtChinese(qtHelp);
        // A help or version answer is printed and the program exits with 0, before any window is
        // made or any settings are read.
        if (const auto answer = pagiro::helpOrVersion(rawArguments(argc, argv), PAGIRO_VERSION, chinese)) {
            std::printf("%s\n", answer->c_str());
            return 0;
        }
    }

    QApplication application(argc, argv);
    // The organisation and application names decide where the default-constructed QSettings below
    // keeps its values, so they are set before it is made.
    QCoreApplication::setOrganizationName(QStringLiteral("Pagiro"));
    QCoreApplication::setApplicationName(QStringLiteral("Pagiro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PAGIRO_VERSION));
    QTranslator qtTexts;
    pagiro::installQtChinese(qtTexts);

    QSettings remembered;
    const pagiro::SiteChoice choice =
        pagiro::chooseSite(QCoreApplication::arguments(), remembered, PAGIRO_SITE_ORIGIN);
    // If no usable site was found, the message goes to stderr and the program exits with status 2.
    if (!choice.site) {
        std::fprintf(stderr, "%s\n", choice.message.c_str());
        return 2;
    }

    pagiro::AppSettings settings;
    settings.site = *choice.site;
    // Where an installed program lives: the build's own prefix and the package's.
    const std::array<std::filesystem::path, 2> installPrefixes{PAGIRO_INSTALL_PREFIX, PAGIRO_PACKAGE_PREFIX};
    // The save folder is chosen from the remembered settings, the program's own folder, the user's
    // documents folder and the two install prefixes.
    settings.outputFolder = pagiro::chooseSaveFolder(
        remembered, pagiro::pathFromQString(QCoreApplication::applicationDirPath()),
        pagiro::pathFromQString(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)),
        installPrefixes);
    settings.editionPdf = pagiro::editionPdfSwitch.chosen(remembered);
    settings.recogniseText = pagiro::recogniseTextSwitch.chosen(remembered);

    pagiro::WindowProgram program(remembered, std::move(settings));
    // The program is started before the saved session is resumed into it. The session is kept only
    // after exec returns, once the event loop has ended.
    program.start();
    program.resumeSession(pagiro::defaultSessionFile());
    QApplication::exec();
    program.keepSession();
    return 0;
}
