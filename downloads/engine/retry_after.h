#pragma once
// The wait a Retry-After line asks for: a number of seconds, or an HTTP date
// (RFC 9110), as libcurl's date parser reads it.

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

namespace pagiro {

// Nothing when text is neither; a date already past asks for no wait.
std::optional<std::chrono::seconds> parseRetryAfter(std::string_view text, std::time_t now);

}  // namespace pagiro
