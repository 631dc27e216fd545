#pragma once
// The configured site: scheme, host and port, compared after parsing (libcurl's
// URL parser), never as a substring.

#include <optional>
#include <string>
#include <string_view>

namespace pagiro {

struct Origin {
    std::string scheme;  // lower case: "http" or "https"
    std::string host;    // lower case
    int port = 0;        // explicit or the scheme's default

    bool operator==(const Origin&) const = default;
    // "http://127.0.0.1:8377": scheme, host and the port when not the default.
    std::string text() const;
};

// An absolute http or https address's origin; nothing for anything else, and
// nothing when the origin written out (text()) would parse to another one.
std::optional<Origin> parseOrigin(std::string_view address);
// Whether address parses and has exactly this origin.
bool isOnOrigin(const Origin& origin, std::string_view address);

}  // namespace pagiro
