#pragma once
// The section list's columns, left to right, in one table: each column's
// title, width and text. A new column is one more row in the table in
// section_columns.cpp.

#include <cstddef>
#include <span>
#include <string>

#include "catalogue/section.h"

namespace pagiro {

struct SectionColumn {
    const char* title;
    int width;  // pixels, at the opening size
    // ordinal: the section's place in the list, from 1.
    std::string (*text)(const Section& section, std::size_t ordinal);
};

std::span<const SectionColumn> sectionColumns();

}  // namespace pagiro
