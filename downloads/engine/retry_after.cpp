/*
 * Trims spaces and tabs, then reads the text as whole seconds when it starts with a digit and as
 * an HTTP date otherwise.
 */
#include "downloads/engine/retry_after.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace pagiro {

std::optional<std::chrono::seconds> parseRetryAfter(std::string_view text, std::time_t now) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    if (text.front() >= '0' && text.front() <= '9') {
        long long seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // Every character must be a digit: a value such as "120s" gives nothing.
        if (end != text.data() + text.size()) return std::nullopt;
        // More digits than a long long holds still mean "a long time".
        if (error == std::errc::result_out_of_range) return std::chrono::seconds::max();
        if (error != std::errc{}) return std::nullopt;
        return std::chrono::seconds(seconds);
    }
    const std::time_t when = curl_getdate(std::string(text).c_str(), nullptr);
    // curl_getdate returns -1 for text it cannot read.
    if (when < 0) return std::nullopt;
    // A date 30 seconds after now gives 30 seconds; one before now is clamped to 0.
    return std::chrono::seconds(std::max<long long>(0, static_cast<long long>(when) - now));
}

}  // namespace pagiro
