#pragma once
// Whether a PDF on disk is whole enough to stand in for what it was made
// from: qpdf opens it without repairing anything (a damaged cross-reference
// table or trailer, as a cut-off file has, is refused) and walks its page
// tree. The pages' image data is not read: a year of papers is checked in
// seconds, not in a read of every byte.

#include <cstddef>
#include <filesystem>
#include <variant>

#include "base/failure.h"

namespace pagiro {

// The number of pages, or why the file cannot be taken for a PDF.
std::variant<std::size_t, Failure> pdfPageCount(const std::filesystem::path& file);

}  // namespace pagiro
