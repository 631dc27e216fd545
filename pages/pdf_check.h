#pragma once
// Whether a PDF on disk is whole enough to stand in for what it was made
// from: qpdf opens it without repairing anything (a damaged cross-reference
// table or trailer, as a cut-off file has, is refused) and walks its page
// tree. Counting its pages reads no image data: a year of papers is checked
// in seconds, not in a read of every byte.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>
#include <variant>

#include "base/failure.h"

namespace pagiro {

// The number of pages, or why the file cannot be taken for a PDF.
std::variant<std::size_t, Failure> pdfPageCount(const std::filesystem::path& file);

// Which of pageImages the PDF shows, each on a page of its own: the image a
// page draws holds the PNG's own compressed data as the PDF writer embeds it
// (or, for a PNG it had to decode, its pixels). Unlike the page count, this
// reads every picture: what is about to leave the disk on the PDF's word is
// worth it. A page image that cannot be read is not shown (nothing is known
// of its picture). badContent when the file cannot be taken for a PDF or has
// another number of pages.
std::variant<std::vector<bool>, Failure> picturesInPdf(const std::filesystem::path& file,
                                                       const std::vector<std::filesystem::path>& pageImages);

}  // namespace pagiro
