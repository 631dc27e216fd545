#include "app/qt/save_folder_setting.h"

#include <QFileInfo>

#include "app/qt/qt_text.h"
#include "base/file_system.h"

namespace pagiro {

namespace {
const QString saveFolderKey = QStringLiteral("saveFolder");
}

std::filesystem::path chooseSaveFolder(const QSettings& remembered, const std::filesystem::path& programFolder,
                                       const std::filesystem::path& documentsFolder) {
    // A remembered folder that cannot be written to now is still the user's
    // choice: the window says so at start rather than saving elsewhere.
    if (const QVariant stored = remembered.value(saveFolderKey); stored.isValid() && !stored.toString().isEmpty()) {
        return pathFromQString(stored.toString());
    }
    const QFileInfo program(pathToQString(programFolder));
    if (program.isDir() && program.isWritable()) return programFolder;
    return documentsFolder / "Pagiro";
}

void rememberSaveFolder(QSettings& remembered, const std::filesystem::path& folder) {
    remembered.setValue(saveFolderKey, pathToQString(folder));
}

std::string saveFolderRefused(const std::filesystem::path& folder, const Failure& failure) {
    if (failure.cause == Cause::fileBusy) return "保存位置正被另一个 Pagiro 使用：" + utf8FromPath(folder);
    return "保存位置无法写入：" + utf8FromPath(folder) + "（" + describe(failure) + "）";
}

}  // namespace pagiro
