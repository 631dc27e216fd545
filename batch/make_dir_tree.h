#pragma once

#include "web/text.h"

namespace pagiro {

// Makes sure the directory path exists, creating missing levels from the top
// down, levels separated by pathSeparator. Returns 1 when levels were walked
// (and missing ones created), 0 when the path already was a directory, -1 for
// a blank path or a level that could not be made; in that case every level
// this call created is removed again. With 1 and 0 the path comes back ending
// in a separator.
int makeDirTree(Text& path);

}  // namespace pagiro
