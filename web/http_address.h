#pragma once
// Addresses as a page fetch uses them.

#include <string_view>

#include "web/text.h"

namespace pagiro {

// The URL's first five letters are "https" in any case: the request uses TLS.
bool isSecureUrl(std::string_view url);

// The absolute address the request goes to: https when the URL's first five
// letters are "https" in any case, else http; urlHost, urlPort (0 meaning the
// scheme's own port) and urlPath. The port is written only when it differs
// from the scheme's own, as a browser writes its Host line.
Text requestAddress(std::string_view url);

// Where a request answered by 301 is repeated. A location with scheme, host and
// path is used as it stands; one with only a scheme and host gets the current
// address's path (urlPath, query included); any other is resolved against the
// current address. Empty when no address can be formed.
Text repeatedAddress(std::string_view location, std::string_view currentUrl);

}  // namespace pagiro
