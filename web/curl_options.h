#pragma once
// The one libcurl set-up that page fetches and the download engine share: the
// browser-like request, timeouts, the low-speed limit, the size cap, and
// redirects that stay on the origin.

#include <curl/curl.h>

#include <optional>
#include <string>

#include "base/failure.h"
#include "web/curl_handles.h"
#include "web/origin.h"
#include "web/request_policy.h"

namespace pagiro {

// The User-Agent every request sends: the browser the site was written for.
inline constexpr char browserUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Q7ZRW; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";

// Which of the policy's deadline and cap a transfer takes.
enum class Fetched { page, file };

// Watches one transfer: a redirect hop off the origin is refused before its
// request goes out, and it keeps what transferFailure needs to name the cause.
// Lives as long as the easy handle uses it; one guard per easy handle, reused
// from transfer to transfer (it allocates nothing once it has been used).
class RedirectGuard {
public:
    RedirectGuard() = default;
    RedirectGuard(const RedirectGuard&) = delete;
    RedirectGuard& operator=(const RedirectGuard&) = delete;

    // The address of the refused hop, when one was refused.
    const std::optional<std::string>& refused() const { return refused_; }
    // A write callback that stops a body growing past the cap (a body without
    // a length, which libcurl cannot refuse up front) says so here, then
    // returns its abort value: transferFailure then gives tooLarge.
    void noteOverCap() { overCap_ = true; }

private:
    friend void applyRequestPolicy(CURL*, const RequestPolicy&, Fetched, RedirectGuard&);
    friend int checkRedirect(void*, char*, char*, int, int);
    friend int checkRedirectBeforeLookUp(void*, void*, void*);
    friend std::optional<Failure> transferFailure(CURLcode, long, const RedirectGuard&);
    int checkHop();  // 0: the hop may go on

    CURL* easy_ = nullptr;
    std::optional<Origin> origin_;
    std::optional<std::string> refused_;
    bool overCap_ = false;
    char errors_[CURL_ERROR_SIZE] = {};  // libcurl's text for the last failure
};

// Sets the policy on easy (for a page: its deadline and cap; for a file: its
// cap, an announced length over it failing at once), plus what every request
// shares: HTTP/1.1,
// http and https only, no proxy (not the environment's either), the body as
// sent (no content decoding), and the request lines of a browser: the
// User-Agent, "Accept: */*", "Accept-Language: zh-cn" and "Content-Type:
// application/x-www-form-urlencoded", with libcurl's own Expect and
// Proxy-Connection lines kept off. A Referer is the caller's (CURLOPT_REFERER).
//
// It owns CURLOPT_PREREQFUNCTION and CURLOPT_RESOLVER_START_FUNCTION (and
// their data: the redirect check) and CURLOPT_ERRORBUFFER. A caller that needs
// request lines of its own sets CURLOPT_HTTPHEADER to requestLines() with its
// lines appended. guard must outlive the transfer.
void applyRequestPolicy(CURL* easy, const RequestPolicy& policy, Fetched fetched, RedirectGuard& guard);

// The request lines applyRequestPolicy sends (User-Agent aside), as a fresh
// list of the caller's own: append lines (If-Range, ...) and set it as
// CURLOPT_HTTPHEADER after applyRequestPolicy. Null when memory ran out.
CurlList requestLines();

// The Failure for a transfer that ended with result (and status, when the
// server answered): httpStatus (also a redirect answer that was not followed),
// timeout, tooSlow, tooLarge, offSite, network. nullopt when it did not fail.
std::optional<Failure> transferFailure(CURLcode result, long status, const RedirectGuard& guard);

}  // namespace pagiro
