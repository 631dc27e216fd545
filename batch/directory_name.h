#pragma once

#include <string_view>

#include "web/text.h"

namespace pagiro {

// A name sent by the site, made into exactly one directory name: path
// separators, control characters and characters that file systems refuse
// become "_", and a name that would mean the directory itself or its parent
// ("", ".", "..") becomes "_". Double-byte characters are kept whole, also
// those whose second byte looks like a separator.
Text safeDirectoryName(std::string_view name);

}  // namespace pagiro
