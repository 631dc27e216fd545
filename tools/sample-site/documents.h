#pragma once
// The texts the site serves, all in UTF-8: the edition's viewer page, its
// section script and the viewer document of each page.

#include <string>

#include "tools/sample-site/edition.h"

namespace pagiro::site {

// Exactly one line holds "pub=" and, further on, "pubdate=": the link to the
// first page, with the section parameter between the two.
std::string viewerPage(const Edition& edition);

// One object per section, one key per line, each key line indented by 12
// spaces. The text never declares its encoding: the reader converts it itself.
std::string sectionScript(const Edition& edition);

// Holds the tile prefix on the line `var nextPagePreloadImageURL = "...";`
// (left out when withMarker is false) and shows the 42 tiles as one page.
std::string pageDocument(const Edition& edition, const PageRef& page, bool withMarker);

}  // namespace pagiro::site
