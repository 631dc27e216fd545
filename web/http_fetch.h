#pragma once
// The system's one HTTP client: a synchronous, browser-like request that reads
// the whole body. It blocks the calling thread until the body is read, the
// server stops answering for the session's receive timeout, or the connection
// fails; a failure gives the empty result and nothing else.

#include <optional>
#include <string_view>

#include "web/http_session.h"
#include "web/text.h"

namespace pagiro {

// The arguments of one fetch. Only url is required. In/out fields are written
// back here; cookies and proxy matter by being supplied, even when empty.
struct FetchArguments {
    Text url{};  // with or without a scheme
    // 1 sends "POST"; any other value "GET". Any nonzero value sends a body.
    int method = 0;
    // The body when postBytes is empty.
    Text postText{};
    // Supplied: sent as a Cookie line when non-empty, the session's cookie
    // store is neither used nor filled, and on return it holds the merged set.
    std::optional<Text> cookies{};
    // Out: the name=value pieces the final response sets, joined by "; ".
    Text newCookies{};
    // In/out: extra request lines separated by CRLF, without a trailing one;
    // on return, the complete block that was sent.
    Text headers{};
    // In/out: the address the response names in a "Location:" line; when it
    // names none and this was empty, the whole raw response header block.
    Text location{};
    bool noRedirect = false;
    // In/out: the body; when one is sent and this is empty, set to postText's bytes.
    Bytes postBytes{};
    // host:port of the proxy that plain-http requests go through.
    std::optional<Text> proxy{};
    // Out: the final response's status and header lines, each ended by CRLF,
    // then an empty line; 5000 spaces when none arrived or it exceeds 4999 bytes.
    Text responseHeaders{};
};

// A server that keeps answering 301 is asked this many times more, then the
// fetch gives the failure result.
inline constexpr int maxPermanentRedirectRepetitions = 10;

// The body, converted to system text when it declares UTF-8; empty on failure.
Bytes fetchPageBytes(WebSession& session, FetchArguments& arguments);
// The same fetch; the body up to its first zero byte.
Text fetchPageText(WebSession& session, FetchArguments& arguments);
// A GET of url with every other argument left at its default.
Text fetchPageText(WebSession& session, std::string_view url);
Text fetchPageAsText(WebSession& session, std::string_view url);

}  // namespace pagiro
