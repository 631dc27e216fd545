#pragma once
// The response side of a page fetch: what is read from the raw header block
// (status line and header lines, each ended by CRLF, then an empty line).

#include <string_view>

#include "web/text.h"

namespace pagiro {

// Longest raw header block that is kept; a longer one reads as 5000 spaces.
inline constexpr std::size_t maxResponseHeaderBytes = 4999;
inline constexpr std::size_t unreadResponseHeaderBytes = 5000;

// Every line containing "Location:" (exact case, anywhere, so
// "Content-Location:" too) sets location, the last one winning. newCookies is
// rewritten with the name=value part of each line containing "Set-Cookie",
// joined by "; ".
void scanResponseHeaders(std::string_view responseHeaders, Text& location, Text& newCookies);

// The status line reads "HTTP/1.1 301 Moved ...".
bool isPermanentRedirect(std::string_view responseHeaders);

// "utf-8" begins within the body's first 499 bytes (exact case), or the header
// block names it in any case.
bool declaresUtf8(const Bytes& body, std::string_view responseHeaders);

}  // namespace pagiro
