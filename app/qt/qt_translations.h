#pragma once
// Qt's own texts (the buttons of its dialogs, the folder dialog's labels, the
// text fields' menu) in the program's language, from the translations Qt
// installs (Debian: qt6-translations-l10n).

#include <QTranslator>

namespace pagiro {

// Loads Qt's Chinese texts into translator and installs it in the running
// application; false when they are not installed, and Qt speaks English.
// translator must outlive its use.
bool installQtChinese(QTranslator& translator);

}  // namespace pagiro
