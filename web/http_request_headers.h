#pragma once
// The request side of a page fetch: the agent and the header block sent.

#include <optional>
#include <string_view>

#include "web/text.h"

namespace pagiro {

inline constexpr std::string_view defaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Q7ZRW; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";

// The caller's User-Agent value when the block names one, else defaultUserAgent.
Text agentFromHeaders(std::string_view headers);

// Appends the browser-like lines the block lacks (Referer, Accept,
// Accept-Language, Content-Type; each probe matched with exact case), then a
// Cookie line whenever cookies are non-empty, even beside one the caller wrote.
void completeRequestHeaders(Text& headers, std::string_view url, const std::optional<Text>& cookies);

}  // namespace pagiro
