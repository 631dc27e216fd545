#include "web/curl_options.h"

#include <string_view>

namespace pagiro {
namespace {

// The lines a browser sends beside its User-Agent. libcurl adds lines of its
// own unless the list names them; a name with no value only keeps libcurl's
// line off and is never sent.
constexpr const char* browserLines[] = {
    "Accept: */*",
    "Accept-Language: zh-cn",
    "Content-Type: application/x-www-form-urlencoded",
    "Expect:",
    "Proxy-Connection:",
};

// Built once and only read afterwards, so every handle may point at it.
const curl_slist* sharedRequestLines() {
    static const CurlList lines = requestLines();
    return lines.get();
}

// libcurl's text for a transfer stopped by CURLOPT_LOW_SPEED_LIMIT/TIME; the
// total deadline ends with the same code, CURLE_OPERATION_TIMEDOUT.
constexpr std::string_view lowSpeedText = "Operation too slow";

// What the user can act on is told apart (the server is down, the name is
// wrong); the rest is a network error, with libcurl's text as its detail.
Cause connectionCause(CURLcode result) {
    switch (result) {
    case CURLE_COULDNT_CONNECT: return Cause::cannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Cause::hostNotFound;
    default: return Cause::network;
    }
}

}  // namespace

CurlList requestLines() {
    CurlList list;
    for (const char* line : browserLines) {
        curl_slist* const grown = curl_slist_append(list.get(), line);
        if (grown == nullptr) return {};
        static_cast<void>(list.release());
        list.reset(grown);
    }
    return list;
}

// The first address is the caller's to check; each redirect hop after it
// must stay on the origin.
int RedirectGuard::checkHop() {
    try {
        long hops = 0;
        curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &hops);
        if (hops == 0) {
            refused_.reset();
            overCap_ = false;
            return 0;
        }
        if (!origin_) return 0;  // not followed in the first place
        char* address = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &address);
        if (address != nullptr && isOnOrigin(*origin_, address)) return 0;
        refused_ = address != nullptr ? address : "";
    } catch (...) {
        // Out of memory while checking: the hop is refused all the same.
    }
    return 1;
}

// Called before a host name is looked up for a new connection, so a hop off
// the origin costs no look-up and no connection.
int checkRedirectBeforeLookUp(void*, void*, void* guard) { return static_cast<RedirectGuard*>(guard)->checkHop(); }

// Called once the connection is ready, just before the request goes out, for
// every request: also for a hop to a host already looked up or connected.
int checkRedirect(void* guard, char*, char*, int, int) {
    return static_cast<RedirectGuard*>(guard)->checkHop() == 0 ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

void applyRequestPolicy(CURL* easy, const RequestPolicy& policy, Fetched fetched, RedirectGuard& guard) {
    guard.easy_ = easy;
    guard.origin_ = policy.origin;  // reuses the strings' room when the guard is reused
    guard.refused_.reset();
    guard.overCap_ = false;
    guard.errors_[0] = '\0';

    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    // Never the environment's proxy.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // The entity body as the server sent it: nothing asked for, nothing decoded.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, browserUserAgent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, sharedRequestLines());

    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy.connectTimeout.count()));
    const bool page = fetched == Fetched::page;
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, page ? static_cast<long>(policy.pageDeadline.count()) : 0L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(policy.lowSpeedBytes));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(policy.lowSpeedTime.count()));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(page ? policy.maxPageBytes : policy.maxFileBytes));

    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, policy.origin ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(policy.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &checkRedirect);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &guard);
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, &checkRedirectBeforeLookUp);
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, &guard);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, guard.errors_);
}

std::optional<Failure> transferFailure(CURLcode result, long status, const RedirectGuard& guard) {
    if (guard.refused_) return Failure{Cause::offSite, *guard.refused_};
    if (status >= 400) return Failure{Cause::httpStatus, std::to_string(status)};
    if (guard.overCap_ || result == CURLE_FILESIZE_EXCEEDED) return Failure{Cause::tooLarge, {}};
    if (result == CURLE_OPERATION_TIMEDOUT) {
        const bool lowSpeed = std::string_view(guard.errors_).starts_with(lowSpeedText);
        return Failure{lowSpeed ? Cause::tooSlow : Cause::timeout, {}};
    }
    if (result != CURLE_OK) return Failure{connectionCause(result), curl_easy_strerror(result)};
    // A redirect answer that was not followed carries no body of the page.
    if (status >= 300) return Failure{Cause::httpStatus, std::to_string(status)};
    return std::nullopt;
}

}  // namespace pagiro
