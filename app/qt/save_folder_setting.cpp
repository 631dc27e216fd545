/*
 * Picks the folder the window saves into and keeps the user's choice in QSettings under one key.
 * chooseSaveFolder tries, in turn, the remembered value, then the program's own folder, then a
 * "Pagiro" folder in documents. rememberSaveFolder writes the key that chooseSaveFolder reads
 * first. saveFolderRefused turns a failure into status text, and reads a busy file as another
 * Pagiro holding the folder.
 */
#include "app/qt/save_folder_setting.h"

#include <algorithm>
#include <system_error>

#include <QFileInfo>

#include "app/qt/qt_text.h"
#include "base/file_system.h"
#include "base/os.h"

namespace pagiro {

namespace {

const QString saveFolderKey = QStringLiteral("saveFolder");

// Compared once resolved: "/usr/bin/../local/bin" and a link into /usr are under /usr.
bool under(const std::filesystem::path& folder, const std::filesystem::path& prefix) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    const std::filesystem::path relative = resolved.lexically_relative(std::filesystem::weakly_canonical(prefix, error));
    // Example: /usr/local/bin against /usr gives "local/bin", which is under it. /opt/app gives
    // "../opt/app", which is not. Equal paths give ".", which counts as under.
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::filesystem::path chooseSaveFolder(const QSettings& remembered, const std::filesystem::path& programFolder,
                                       const std::filesystem::path& documentsFolder,
                                       std::span<const std::filesystem::path> installPrefixes) {
    // A remembered folder that cannot be written to now is still the user's
    // choice: the window says so at start rather than saving elsewhere.
    if (const QVariant stored = remembered.value(saveFolderKey); stored.isValid() && !stored.toString().isEmpty()) {
        return pathFromQString(stored.toString());
    }
    const bool installed = std::any_of(installPrefixes.begin(), installPrefixes.end(),
                                       [&](const auto& prefix) { return under(programFolder, prefix); });
    const QFileInfo program(pathToQString(programFolder));
    // All four conditions must hold; a folder owned by another user, such as root, falls through
    // to documents.
    if (!installed && program.isDir() && program.isWritable() && ownedByThisUser(programFolder)) return programFolder;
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
