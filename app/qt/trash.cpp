#include "app/qt/trash.h"

#include <QFile>

#include "app/qt/qt_text.h"
#include "base/file_system.h"

namespace pagiro {

std::optional<Failure> moveToTrash(const std::filesystem::path& path) {
    QFile file(pathToQString(path));
    if (file.moveToTrash()) return std::nullopt;
    // Qt says why in its own words; "no trash" included, where the platform has none.
    return Failure{Cause::diskError, toUtf8(file.errorString()) + "：" + utf8FromPath(path)};
}

}  // namespace pagiro
