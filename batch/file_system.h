#pragma once
// The file-system boundary. Paths inside the program are system text joined
// with pathSeparator; they become names on disk here and nowhere else.

#include <filesystem>
#include <string_view>

#include "web/text.h"

namespace pagiro {

#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif

// System text (code page 936) as a name in the platform's file-name encoding.
std::filesystem::path fileSystemName(std::string_view text);

// True only for a directory; a file of that name does not count.
bool isDirectory(std::string_view path);
// Creates one directory whose parent exists; false when it exists already or
// cannot be made.
bool createDirectory(std::string_view path);
// Removes the directory and everything inside it.
bool removeTree(std::string_view path);
// Moves a file to a new name; false, with nothing changed, when the new name
// exists already or the move fails.
bool renameFile(std::string_view from, std::string_view to);

}  // namespace pagiro
