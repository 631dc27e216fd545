#pragma once
// A section folder's entry in the catalogue of editions, as the archive
// database keeps it: its pages (number, code, whether the image and the text
// are there) and the pages of its PDFs, each list as one line of text. The
// line is read back from the database file as outside input: bounded,
// checked field by field; one that is not of this program's making is no
// entry (the folder's record is read again instead).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/saved_archive.h"

namespace pagiro {

// At most as many pages as a record names.
inline constexpr std::size_t maxCataloguePages = 999;

struct CatalogueLines {
    std::string pages;       // "1:A001:it;2:A002:i;3:3:"
    std::string sectionPdf;  // "1,2,3"
    std::string editionPdf;  // "1,2,3"
};

CatalogueLines catalogueLinesOf(const SavedSection& section);
// The section's pages and PDF pages from its lines (code, name and folder are
// left as they were); false when a line is not one catalogueLinesOf writes.
bool readCatalogueLines(const CatalogueLines& lines, SavedSection& section);

}  // namespace pagiro
