/*
 * Sends GET requests through one libcurl easy handle per client and gathers each answer into a
 * Fetched as it arrives: the status, header lines split at their first colon, body bytes up to a
 * cap, and timings. get resets the handle's options before every request, so nothing carries over
 * while the open connection is reused; fetch uses a client for just one request.
 */
#include "tools/plain_client.h"

#include <strings.h>

#include <mutex>

namespace pagiro::test {
namespace {

struct Reception {
    const FetchOptions& options;
    Fetched& fetched;
};

// Every chunk is added to received, but only what fits under keepAtMost is kept: with 900 bytes
// kept, a cap of 1000 and a 300-byte chunk, 100 are appended. Returning anything but length makes
// libcurl abort the transfer, which ends it once hangUpAfter is reached and keeps an exception out
// of libcurl.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    try {
        auto& reception = *static_cast<Reception*>(user);
        const std::size_t length = size * count;
        Fetched& fetched = reception.fetched;
        fetched.received += length;
        if (fetched.body.size() < reception.options.keepAtMost) {
            fetched.body.append(data, std::min(length, reception.options.keepAtMost - fetched.body.size()));
        }
        const std::size_t limit = reception.options.hangUpAfter;
        return limit > 0 && fetched.received >= limit ? 0 : length;
    } catch (...) {
        return 0;
    }
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    try {
        auto& fetched = *static_cast<Fetched*>(user);
        const std::string_view line(data, size * count);
        // Lines with no colon, like the status line and the blank line that closes the headers,
        // are not recorded.
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
            fetched.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        return size * count;
    } catch (...) {
        return 0;
    }
}

struct HeaderList {
    struct Release {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, Release> list;
};

}  // namespace

std::string Fetched::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Lengths are compared first, so the bounded case-insensitive compare covers whole names;
        // the first match wins.
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    }
    return {};
}

bool Fetched::hasHeader(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return true;
    }
    return false;
}

PlainClient::PlainClient() {
    static std::once_flag initialised;
    // Runs libcurl's global setup once per process, even when clients are made on several threads
    // at once.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle_.reset(curl_easy_init());
}

Fetched PlainClient::get(const std::string& url, const FetchOptions& options) {
    Fetched fetched;
    CURL* const handle = handle_.get();
    if (!handle) {
        fetched.code = CURLE_FAILED_INIT;
        return fetched;
    }
    curl_easy_reset(handle);  // keeps the connection
    curl_slist* list = nullptr;
    for (const std::string& header : options.headers) {
        // If an append fails, the list built so far is kept and that header is left out.
        if (curl_slist* const longer = curl_slist_append(list, header.c_str())) list = longer;
    }
    // The list must live until curl_easy_perform returns; it is freed when get returns.
    const HeaderList headers{std::unique_ptr<curl_slist, HeaderList::Release>(list)};
    Reception reception{options, fetched};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list.get());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    // Stops libcurl from using signals for timeouts, since clients run on several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &fetched);
    fetched.code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_off_t firstByte = 0;
    curl_off_t total = 0;
    curl_easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME_T, &firstByte);
    curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &total);
    fetched.firstByte = std::chrono::microseconds(firstByte);
    fetched.total = std::chrono::microseconds(total);
    return fetched;
}

Fetched fetch(const std::string& url, const FetchOptions& options) {
    PlainClient client;
    return client.get(url, options);
}

}  // namespace pagiro::test
