#include "web/http_response_headers.h"

#include <algorithm>

#include "web/fields.h"

namespace pagiro {

void scanResponseHeaders(std::string_view responseHeaders, Text& location, Text& newCookies) {
    newCookies.clear();
    for (const Text& line : split(responseHeaders, "\r\n")) {
        if (find(line, "Location:") != -1) location = headerValue(line);
        if (find(line, "Set-Cookie") != -1) {
            newCookies += trim(textBetween(line, "Set-Cookie:", ";"));
            newCookies += "; ";
        }
    }
    newCookies = left(newCookies, static_cast<int>(newCookies.size()) - 2);
}

bool isPermanentRedirect(std::string_view responseHeaders) {
    return textBetween(responseHeaders, "HTTP/1.1 ", " Moved") == "301";
}

bool declaresUtf8(const Bytes& body, std::string_view responseHeaders) {
    // The first occurrence counts only when it starts at byte 1 to 499, so no
    // byte past the marker's last possible end needs to be looked at.
    constexpr std::string_view marker = "utf-8";
    constexpr std::size_t lastStart = 499;
    const auto end = body.begin() + static_cast<std::ptrdiff_t>(std::min(body.size(), lastStart - 1 + marker.size()));
    if (std::search(body.begin(), end, marker.begin(), marker.end()) != end) return true;
    return find(responseHeaders, marker, 1, true) != -1;
}

}  // namespace pagiro
