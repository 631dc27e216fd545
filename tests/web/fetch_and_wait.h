#pragma once
// A page fetch as a test needs it: one job, its result awaited with a deadline.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "web/page_fetcher.h"

namespace pagiro::test {

inline Origin originOf(const std::string& address) { return parseOrigin(address).value(); }
// policy, on the site of address.
inline RequestPolicy policyOn(const std::string& address, RequestPolicy policy = {}) {
    policy.origin = originOf(address);
    return policy;
}

// Nothing when no result came within limit.
inline std::optional<FetchResult> fetchAndWait(PageFetcher& fetcher, std::string url,
                                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto promise = std::make_shared<std::promise<FetchResult>>();
    std::future<FetchResult> result = promise->get_future();
    fetcher.fetch(std::move(url), [promise](FetchResult r) { promise->set_value(std::move(r)); });
    if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return result.get();
}

}  // namespace pagiro::test
