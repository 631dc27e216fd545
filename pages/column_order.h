#pragma once
// A newspaper's columns stand close, with a thin rule between them: tesseract
// often takes the lines of three columns at one height for one line, the rule
// read as "|" or a quotation mark. Cut where the rule or a wide gap stands and
// put column after column, a page's text file reads as it is printed: a word
// wrapped at the end of a column's line is found, and the words around a
// search hit are the article's.

#include "pages/page_text.h"

namespace pagiro {

// Every horizontal line cut where a column rule was read or words stand
// further apart than twice the line is high (the rule's own word dropped); the
// pieces that stand in columns, one under the other, become a block a
// column, left to right, in the place of the block they came from. A line
// across the columns (a headline, a caption under them) ends them.
void orderColumns(PageText& text);

}  // namespace pagiro
