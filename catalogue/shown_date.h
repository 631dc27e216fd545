#pragma once
// An edition's date as people read it. The site and the records keep the
// eight digits of its addresses ("20261212"); titles, lists and search hits
// show "2026-12-12".

#include <string>
#include <string_view>

namespace pagiro {

// "2026-12-12" for a date of eight digits; any other as the site gave it.
std::string shownDate(std::string_view date);

}  // namespace pagiro
