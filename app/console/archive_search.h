#pragma once
// pagiro-get --search, --reindex and --check: the pages of the save folder
// whose text holds every word, one hit a line, newest first, a page of hits
// at a time. The archive database is made first when it is missing, of
// another version or damaged, and the user is told why.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "archive/archive_index.h"

namespace pagiro {

// The archive database of saveFolder, what opening it did told on err;
// nothing (told on err) when it cannot be opened.
std::unique_ptr<ArchiveIndex> openArchiveIndex(const std::filesystem::path& saveFolder, ArchiveIndex::Make make,
                                               std::ostream& err);
// What the database did besides the work asked, told on err.
void tellOpening(const IndexOpening& opening, const std::filesystem::path& saveFolder, std::ostream& err);

// The exit code (exit_codes.h): found, notFound, or saveFolder when the
// index cannot be opened or read. At most limit hits after the offset newest.
int searchSavedArchive(const std::filesystem::path& saveFolder, const std::string& words, std::size_t offset,
                       std::size_t limit, std::ostream& out, std::ostream& err);

// --reindex (made anew) and --check (checked whole, made anew when damaged):
// complete, or saveFolder when it could not be done.
int keepArchiveIndex(const std::filesystem::path& saveFolder, bool reindex, bool check, std::ostream& out,
                     std::ostream& err);

}  // namespace pagiro
