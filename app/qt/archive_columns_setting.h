#pragma once
// How the "归档" page shares its width between the list and the viewer, as
// the user last left it.

#include <QSettings>
#include <QSplitter>

namespace pagiro {

inline void chooseArchiveColumns(const QSettings& remembered, QSplitter& columns) {
    const QByteArray state = remembered.value("archive/columns").toByteArray();
    if (!state.isEmpty()) columns.restoreState(state);
}

inline void rememberArchiveColumns(QSettings& remembered, const QSplitter& columns) {
    remembered.setValue("archive/columns", columns.saveState());
}

}  // namespace pagiro
