#pragma once
// The parts of a URL that a connection needs. A URL without a scheme is read
// as http.

#include <string_view>

#include "web/text.h"

namespace pagiro {

// Lower-cased host; with its port only when keepPort; its last two labels only
// when domainOnly.
Text urlHost(std::string_view url, bool domainOnly = false, bool keepPort = false);
// The explicit port, else 443 for https and 80 for everything else.
int urlPort(std::string_view url);
// From the first "/" after the host to the end, query included; "/" when none.
Text urlPath(std::string_view url);

}  // namespace pagiro
