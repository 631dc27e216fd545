#include "web/url.h"

#include "web/fields.h"

namespace pagiro {

Text urlHost(std::string_view url, bool domainOnly, bool keepPort) {
    Text lower = toLower(url);
    if (right(lower, 1) != "/") lower += '/';
    Text host;
    if (left(lower, 8) == "https://") {
        host = textBetween(lower, "https://", "/");
    } else {
        if (find(lower, "http://") == -1) lower.insert(0, "http://");
        host = textBetween(lower, "http://", "/");
    }
    if (domainOnly) {
        const TextList labels = split(host, ".");
        if (labels.size() > 1) host = labels[labels.size() - 2] + "." + labels.back();
    }
    if (keepPort) return host;
    const int colon = find(host, ":");
    return colon == -1 ? host : left(host, colon - 1);
}

int urlPort(std::string_view url) {
    const Text host = urlHost(url, false, true);
    const int colon = findLast(host, ":");
    if (colon != -1) return toInteger(mid(host, colon + 1, static_cast<int>(host.size())));
    return toLower(left(url, 5)) == "https" ? 443 : 80;
}

Text urlPath(std::string_view url) {
    // The host is sought from the very beginning, scheme included, so a host
    // that also occurs inside the scheme is found there: 'http://p/a' gives '//p/a'.
    const int hostAt = find(url, urlHost(url), 1, true);
    const int slash = find(url, "/", hostAt);
    if (slash == -1) return "/";
    return Text(url.substr(static_cast<std::size_t>(slash) - 1));
}

}  // namespace pagiro
