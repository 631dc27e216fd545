#include "web/http_address.h"

#include "web/curl_handles.h"
#include "web/url.h"

namespace pagiro {
namespace {

// libcurl's own reading of an address, so what is formed here is what it will accept.
Text urlText(CURLU* url) {
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) != CURLUE_OK) return {};
    const CurlText owned{text};
    return Text(owned.get());
}

}  // namespace

bool isSecureUrl(std::string_view url) { return toLower(left(url, 5)) == "https"; }

Text requestAddress(std::string_view url) {
    const bool secure = isSecureUrl(url);
    const int defaultPort = secure ? 443 : 80;
    const int port = urlPort(url);
    Text address = secure ? "https://" : "http://";
    address += urlHost(url);
    if (port != 0 && port != defaultPort) address += ":" + std::to_string(port);
    address += urlPath(url);
    return address;
}

Text repeatedAddress(std::string_view location, std::string_view currentUrl) {
    const CurlUrl parsed{curl_url()};
    if (!parsed) return {};
    const Text target(location);
    const std::size_t schemeEnd = target.find("://");
    if (schemeEnd != Text::npos && curl_url_set(parsed.get(), CURLUPART_URL, target.c_str(), 0) == CURLUE_OK) {
        const bool hostOnly = target.find_first_of("/?#", schemeEnd + 3) == Text::npos;
        return hostOnly ? target + urlPath(currentUrl) : target;
    }
    // Anything else libcurl resolves against the current address the way it
    // resolves a redirect.
    const CurlUrl base{curl_url()};
    if (!base) return {};
    if (curl_url_set(base.get(), CURLUPART_URL, requestAddress(currentUrl).c_str(), CURLU_PATH_AS_IS) != CURLUE_OK ||
        curl_url_set(base.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK)
        return {};
    return urlText(base.get());
}

}  // namespace pagiro
