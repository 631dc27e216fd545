#include "web/http_fetch.h"

#include "web/charset.h"
#include "web/cookies.h"
#include "web/curl_transfer.h"
#include "web/http_address.h"
#include "web/http_request_headers.h"
#include "web/http_response_headers.h"

namespace pagiro {
namespace {

// One request, up to the point where the response is known: the body as
// received, or none when the request could not even be opened (then no
// argument has been written).
std::optional<Bytes> requestOnce(WebSession& session, std::string_view url, FetchArguments& a) {
    const std::string_view verb = a.method == 1 ? "POST" : "GET";
    const Text agent = agentFromHeaders(a.headers);
    TransferSettings settings{.verb = verb,
                              .agent = agent,
                              .sessionCookies = !a.cookies.has_value(),
                              .followRedirects = !a.noRedirect};
    // The proxy list names plain http only; https requests go direct.
    if (a.proxy && !isSecureUrl(url)) settings.proxy = *a.proxy;
    std::optional<CurlTransfer> transfer = CurlTransfer::open(session, requestAddress(url), settings);
    if (!transfer) return std::nullopt;

    completeRequestHeaders(a.headers, url, a.cookies);
    const Bytes* body = nullptr;
    if (a.method != 0) {
        if (a.postBytes.empty()) a.postBytes = bytesFromText(a.postText);
        body = &a.postBytes;
    }
    TransferResponse response = transfer->send(a.headers, body);

    const bool headersFit = response.headerBlock && response.headerBlock->size() <= maxResponseHeaderBytes;
    a.responseHeaders = headersFit ? std::move(*response.headerBlock) : Text(unreadResponseHeaderBytes, ' ');
    scanResponseHeaders(a.responseHeaders, a.location, a.newCookies);
    if (a.cookies) mergeCookies(*a.cookies, a.newCookies);
    if (a.location.empty()) a.location = a.responseHeaders;
    return std::move(response.body);
}

}  // namespace

Bytes fetchPageBytes(WebSession& session, FetchArguments& arguments) {
    Text url = arguments.url;
    for (int repetition = 0;; ++repetition) {
        std::optional<Bytes> body = requestOnce(session, url, arguments);
        if (!body) return {};
        if (!isPermanentRedirect(arguments.responseHeaders)) {
            return declaresUtf8(*body, arguments.responseHeaders) ? utf8ToGbk(*body) : std::move(*body);
        }
        // A server that keeps answering 301 must not keep the caller forever;
        // location keeps the last address it named.
        if (repetition == maxPermanentRedirectRepetitions) return {};
        url = repeatedAddress(arguments.location, url);
        if (url.empty()) return {};
        arguments.location.clear();
    }
}

Text fetchPageText(WebSession& session, FetchArguments& arguments) {
    return textFromBytes(fetchPageBytes(session, arguments));
}

Text fetchPageText(WebSession& session, std::string_view url) {
    FetchArguments arguments{.url = Text(url)};
    return fetchPageText(session, arguments);
}

Text fetchPageAsText(WebSession& session, std::string_view url) { return fetchPageText(session, url); }

}  // namespace pagiro
