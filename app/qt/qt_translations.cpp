/*
 * Looks for qtbase's Chinese file in Qt's translations path, naming it from the prefix, "_" and
 * the locale.
 */
#include "app/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace pagiro {

bool installQtChinese(QTranslator& translator) {
    if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    // Installed only once loaded.
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace pagiro
