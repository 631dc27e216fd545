#pragma once
// A plain HTTP client on libcurl for looking at what the sample site sends:
// no redirects followed, no decoding, the status, headers and bytes as they
// came. One client keeps its connection alive between requests.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagiro::test {

struct FetchOptions {
    std::vector<std::string> headers;  // "Name: value"
    std::chrono::milliseconds timeout{10000};
    // The client hangs up once this many body bytes arrived (0: never).
    std::size_t hangUpAfter = 0;
    // Bytes beyond this are counted but not kept.
    std::size_t keepAtMost = std::numeric_limits<std::size_t>::max();
};

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;            // at most keepAtMost bytes
    std::size_t received = 0;    // every body byte that arrived
    std::chrono::microseconds firstByte{0};  // from the start until the first byte of the answer
    std::chrono::microseconds total{0};

    // The value of the first header of that name, any case; empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

class PlainClient {
public:
    PlainClient();
    Fetched get(const std::string& url, const FetchOptions& options = {});

private:
    struct Release {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    std::unique_ptr<CURL, Release> handle_;
};

// One request on a client of its own.
Fetched fetch(const std::string& url, const FetchOptions& options = {});

}  // namespace pagiro::test
