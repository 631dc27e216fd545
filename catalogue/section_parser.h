#pragma once
// The sections an edition's section script describes.

#include <string_view>
#include <vector>

#include "catalogue/section.h"

namespace pagiro {

// One section object of the script, written one key per line with the site's
// 12-space indent; group k holds the value of the k-th key. "." stops at a line
// feed, so each value stays on its line; an object laid out otherwise (another
// indent, CRLF line ends) is not a section.
inline constexpr std::string_view sectionPattern =
    "\"grpi\":\"(.+)\","
    "\n            \"gcode\":\"(.+)\","
    "\n            \"gname\":\"(.+)\","
    "\n            \"gstart\":\"(.+)\","
    "\n            \"gend\":\"(.+)\","
    "\n            \"gtarget\":\"(.+)\","
    "\n            \"gmain\":\"(.+)\",";
static_assert(sectionPattern.size() == 184);

// Every section of the UTF-8 script, in script order; empty when none matches.
std::vector<Section> parseSections(std::string_view script);

}  // namespace pagiro
