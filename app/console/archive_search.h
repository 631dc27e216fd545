#pragma once
// pagiro-get --search: the pages of the save folder whose text holds every
// word, one hit a line, newest first. The index is made first when it is
// missing or damaged, and the user is told why.

#include <filesystem>
#include <ostream>
#include <string>

namespace pagiro {

// At most this many hits are printed, the newest.
inline constexpr std::size_t maxPrintedHits = 200;

// The exit code (exit_codes.h): found, notFound, or saveFolder when the
// index cannot be opened or read.
int searchSavedArchive(const std::filesystem::path& saveFolder, const std::string& words, std::ostream& out,
                       std::ostream& err);

}  // namespace pagiro
