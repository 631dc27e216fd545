#pragma once
// Page and script fetches, off the caller's thread: one worker thread runs the
// jobs one after another on libcurl, and each job's result is handed to its
// callback on that worker thread (the caller moves it to its own thread). A
// body arrives decoded to UTF-8 by its declared charset.
//
// Every fetch follows the RequestPolicy it is given: a total deadline, a
// low-speed limit, a cap on its body, redirects only within the origin; going
// over any of them is a failure with its cause. Destroying the fetcher cancels the running job and
// drops the waiting ones (their callbacks are not called) and returns within
// a fraction of a second, whatever the server does.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "web/request_policy.h"

namespace pagiro {

struct FetchResult {
    std::string url;                 // as asked
    std::string text;                // the body as UTF-8; empty on failure
    std::optional<Failure> failure;  // set when the fetch did not give a body
};

class PageFetcher {
public:
    using Done = std::function<void(FetchResult)>;

    // Fetches only addresses on policy.origin (none: every fetch is offSite).
    explicit PageFetcher(RequestPolicy policy);
    ~PageFetcher();
    PageFetcher(const PageFetcher&) = delete;
    PageFetcher& operator=(const PageFetcher&) = delete;

    // Queues a GET of url. An address off the origin fails at once (offSite),
    // through the callback like any other result.
    void fetch(std::string url, Done done);
    // Cancels the running job and drops the waiting ones; their callbacks are
    // not called. The fetcher stays usable.
    void cancelAll();

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace pagiro
