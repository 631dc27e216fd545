#pragma once
// Page and script fetches, off the caller's thread: one worker thread runs the
// jobs one after another on libcurl, and each job's result is handed to its
// callback on that worker thread (the caller moves it to its own thread). A
// body arrives decoded to UTF-8 by its declared charset.
//
// Every fetch has a total deadline and a low-speed limit, its body a cap, and
// follows redirects only within the origin; going over any of them is a
// failure with its cause. Destroying the fetcher cancels the running job and
// drops the waiting ones (their callbacks are not called) and returns within
// a fraction of a second, whatever the server does.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "web/origin.h"

namespace pagiro {

struct FetchLimits {
    std::chrono::milliseconds deadline{60'000};
    std::chrono::milliseconds connectTimeout{20'000};
    // Below lowSpeedBytes per second for lowSpeedTime fails the fetch.
    std::int64_t lowSpeedBytes = 1024;
    std::chrono::seconds lowSpeedTime{30};
    std::int64_t maxBodyBytes = 16 * 1024 * 1024;
    int maxRedirects = 5;
};

struct FetchResult {
    std::string url;                 // as asked
    std::string text;                // the body as UTF-8; empty on failure
    std::optional<Failure> failure;  // set when the fetch did not give a body
};

class PageFetcher {
public:
    using Done = std::function<void(FetchResult)>;

    PageFetcher(Origin origin, FetchLimits limits = {});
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
