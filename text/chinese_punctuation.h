#pragma once
// Tesseract now and then reads the full-width punctuation of Chinese text as
// its ASCII look-alike: "电话:010", "热线;". A reader searching the page
// types the full-width forms, as they are printed.

#include "pages/page_text.h"

namespace pagiro {

// Every ASCII : ; , ? ! ( ) that follows a Chinese character in the line
// (across its words) becomes its full-width form; elsewhere, as in "5,000"
// or "reader@sample.example", it stays.
void widenPunctuation(TextLine& line);

}  // namespace pagiro
