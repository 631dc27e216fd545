#include "app/qt/trash.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/qt/qt_text.h"
#include "base/file_system.h"

namespace pagiro {

std::optional<Failure> moveToTrash(const std::filesystem::path& path) {
    // The home trash ($XDG_DATA_HOME/Trash) is made when missing, as the
    // desktop would. Qt 6.4 does not say when it cannot make it: it then
    // takes the current folder for the trash, and the file lands there.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(QDir(dataHome).filePath(QStringLiteral("Trash")))) {
        return Failure{Cause::diskError, "没有可用的回收站：" + toUtf8(dataHome) + "/Trash"};
    }
    QFile file(pathToQString(path));
    if (file.moveToTrash()) return std::nullopt;
    return Failure{Cause::diskError, toUtf8(file.errorString()) + "：" + utf8FromPath(path)};
}

}  // namespace pagiro
