#include "web/origin.h"

#include <charconv>

#include "base/text.h"
#include "web/curl_handles.h"

namespace pagiro {
namespace {

constexpr int defaultPort(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    const CurlText owned{text};
    return std::string(owned.get());
}

// The origin libcurl's parser sees in an absolute address.
std::optional<Origin> parsedOrigin(std::string_view address) {
    // libcurl reads a C string: a zero byte would hide what follows it.
    if (address.find('\0') != std::string_view::npos) return std::nullopt;
    const CurlUrl url{curl_url()};
    // No default scheme, no guessing: only an absolute address has an origin.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    std::optional<std::string> scheme = part(url.get(), CURLUPART_SCHEME);
    std::optional<std::string> host = part(url.get(), CURLUPART_HOST);
    const std::optional<std::string> port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || host->empty()) return std::nullopt;
    Origin origin{toLowerAscii(*scheme), toLowerAscii(*host), 0};
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), origin.port);
    if (error != std::errc{} || end != port->data() + port->size() || origin.port <= 0) return std::nullopt;
    return origin;
}

}  // namespace

std::string Origin::text() const {
    std::string text = scheme + "://" + host;
    if (port != defaultPort(scheme)) text += ":" + std::to_string(port);
    return text;
}

std::optional<Origin> parseOrigin(std::string_view address) {
    std::optional<Origin> origin = parsedOrigin(address);
    // libcurl decodes escapes in the host: one that still holds an escape
    // after that ("a%2541b" -> "a%41b") would name another host once written
    // out again, so the program's own addresses would leave the site.
    if (origin && parsedOrigin(origin->text()) != origin) return std::nullopt;
    return origin;
}

bool isOnOrigin(const Origin& origin, std::string_view address) {
    const std::optional<Origin> parsed = parseOrigin(address);
    return parsed && *parsed == origin;
}

}  // namespace pagiro
