#pragma once
// Where the window saves: the folder last chosen with "保存位置", else the
// folder next to the program when it can be written to, else a "Pagiro"
// folder in the user's documents. An installed program sits in a folder its
// user cannot write to, so that one is not a default there.

#include <filesystem>
#include <string>

#include <QSettings>

#include "base/failure.h"

namespace pagiro {

std::filesystem::path chooseSaveFolder(const QSettings& remembered, const std::filesystem::path& programFolder,
                                       const std::filesystem::path& documentsFolder);
void rememberSaveFolder(QSettings& remembered, const std::filesystem::path& folder);

// Why the window cannot save into folder: "保存位置正被另一个 Pagiro 使用：/papers",
// "保存位置无法写入：/papers（磁盘错误：…）".
std::string saveFolderRefused(const std::filesystem::path& folder, const Failure& failure);

}  // namespace pagiro
