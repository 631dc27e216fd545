#pragma once
// pagiro-get --archive: what the save folder holds, one edition a line,
// newest first, with what is missing, and a line for each folder whose
// record cannot be read.

#include <filesystem>
#include <ostream>

namespace pagiro {

// The exit code (exit_codes.h).
int listSavedArchive(const std::filesystem::path& saveFolder, std::ostream& out, std::ostream& err);

}  // namespace pagiro
