#pragma once
// Where the window saves: the folder last chosen with "保存位置", else the
// folder next to the program when the program is not installed and that
// folder is its user's own to write to (a build, as scripts/run's
// build/Pagiro/), else a "Pagiro" folder in the user's documents. An
// installed program sits in a system folder, which even root must not fill
// with tiles.

#include <filesystem>
#include <span>
#include <string>

#include <QSettings>

#include "base/failure.h"

namespace pagiro {

// installPrefixes: where an installed program lives (the build's install
// prefix and the package's); a program folder under one of them is never a
// default.
std::filesystem::path chooseSaveFolder(const QSettings& remembered, const std::filesystem::path& programFolder,
                                       const std::filesystem::path& documentsFolder,
                                       std::span<const std::filesystem::path> installPrefixes);
void rememberSaveFolder(QSettings& remembered, const std::filesystem::path& folder);

// Why the window cannot save into folder: "保存位置正被另一个 Pagiro 使用：/papers",
// "保存位置无法写入：/papers（磁盘错误：…）".
std::string saveFolderRefused(const std::filesystem::path& folder, const Failure& failure);

}  // namespace pagiro
