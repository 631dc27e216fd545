#pragma once
// Pulling one field out of a fetched text or a header line.

#include <string_view>

#include "web/text.h"

namespace pagiro {

// "#引号" in code page 936: stands for a double quote inside a marker or a
// pattern, where callers would find one awkward to write.
inline constexpr std::string_view quoteMarkPlaceholder = "#\xD2\xFD\xBA\xC5";

// The text between the first start marker found from startPos and the first
// end marker after it; empty when either is missing. Markers ignore ASCII case
// unless caseSensitive, and "#引号" in a marker stands for a double quote.
Text textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 int startPos = 0, bool caseSensitive = false);
// What follows the first ":" of the line, trimmed; empty without a colon.
Text headerValue(std::string_view line);

}  // namespace pagiro
