#pragma once
// The fault lists name pages and tiles exactly or with shell wildcards
// ("*_05", "A00?_4[0-2]"), so one flag can hit a tile on every page and a test
// still knows in advance which tiles fail.

#include <set>
#include <string>
#include <string_view>

namespace pagiro::site {

bool matchesAny(const std::set<std::string>& patterns, std::string_view name);

}  // namespace pagiro::site
