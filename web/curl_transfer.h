#pragma once
// One HTTP exchange on libcurl, in two steps like the platform calls it stands
// in for: open (nothing leaves the machine; fails only on an address libcurl
// refuses or a lack of memory) and send (whatever happens on the network, the
// caller gets what arrived).

#include <optional>
#include <string_view>

#include "web/curl_handles.h"
#include "web/http_session.h"
#include "web/text.h"

namespace pagiro {

struct TransferSettings {
    std::string_view verb{};   // "GET" or "POST"
    std::string_view agent{};  // the User-Agent when the header block has none
    bool sessionCookies = true;
    bool followRedirects = true;
    // host:port of an HTTP proxy; empty for a direct connection.
    std::string_view proxy{};
};

struct TransferResponse {
    // The entity body with its transfer coding removed; for an unfinished
    // transfer, the bytes that had arrived.
    Bytes body;
    // The last complete response header block in CRLF form; none when no
    // response header block arrived complete.
    std::optional<Text> headerBlock;
};

class CurlTransfer {
public:
    static std::optional<CurlTransfer> open(const WebSession& session, std::string_view address,
                                            const TransferSettings& settings);

    // headerBlock: lines separated by CRLF, sent as they stand after libcurl's
    // request line, Host and User-Agent. body: sent with Content-Length when
    // given (also with GET), none otherwise.
    TransferResponse send(std::string_view headerBlock, const Bytes* body);

private:
    CurlTransfer(CurlUrl address, CurlEasy easy, std::chrono::milliseconds receiveTimeout, bool post);

    CurlUrl address_;  // read by the easy handle until it is gone
    CurlEasy easy_;
    std::chrono::milliseconds receiveTimeout_;
    bool post_;
};

}  // namespace pagiro
