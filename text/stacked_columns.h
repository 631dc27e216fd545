#pragma once
// Tesseract reads a vertical column it did not see as one as lines of one
// character each, stacked, or as a vertical line with such lines under it.
// Joined again, the column reads as one line, and a search for words that
// run across those pieces finds them.

#include "pages/page_text.h"

namespace pagiro {

// Every horizontal line of one character that stands right under a vertical
// line, or under another such line, in the same place across, joins it as
// the next character of a vertical line. Blocks left without lines go.
void joinStackedColumns(PageText& text);

}  // namespace pagiro
