#pragma once
// The one boundary where the program's text becomes names on disk, and the
// file operations that keep "one owner per file" and "nothing written outside
// its folder".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/os.h"  // renameNoReplace and fileFailure, calls of the system

namespace pagiro {

// UTF-8 text as a path of this file system (and back).
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// One folder name from a name a site gave: after conversion to the file
// system's text, no separators, no "." or "..", no control characters, none of
// < > : " / \ | ? *, no reserved device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, with any extension, any case), no trailing dots or spaces, at most
// 200 bytes cut on a character boundary, never empty (a replacement "_").
std::string safeFolderName(std::string_view name);

// Whether path, made absolute and normal, lies inside folder (not folder itself).
bool isInside(const std::filesystem::path& folder, const std::filesystem::path& path);

// A disk error that names the file or folder it happened on: "<path>：<system's text>".
Failure namingPath(Failure failure, const std::filesystem::path& path);

// A folder of the XDG base directories: value (an environment variable's,
// such as XDG_CACHE_HOME) when it is an absolute path, else home/underHome
// (".cache"): a relative value is invalid and is passed over.
std::filesystem::path xdgFolder(const char* value, const char* home, const char* underHome);

// Creates every missing folder of path. nullopt when it exists afterwards.
std::optional<Failure> makeFolders(const std::filesystem::path& path);

}  // namespace pagiro
