#pragma once
// Test sources are UTF-8; the system's texts are code page 936.

#include <string_view>

#include "web/charset.h"

namespace pagiro::test {

inline Text gbk(std::string_view utf8) { return utf8TextToGbk(utf8); }

}  // namespace pagiro::test
