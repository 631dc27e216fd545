#include "web/curl_transfer.h"

#include <chrono>

namespace pagiro {
namespace {

using Clock = std::chrono::steady_clock;

// What arrives during one send, collected by libcurl's callbacks.
struct Reception {
    Bytes body;
    Text block;  // the response header block being read
    bool inBlock = false;
    std::optional<Text> lastBlock;

    std::chrono::milliseconds receiveTimeout{};
    bool requestSent = false;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t bytesMoved = 0;
};

std::size_t onBody(char* data, std::size_t, std::size_t count, void* reception) {
    auto& r = *static_cast<Reception*>(reception);
    r.body.insert(r.body.end(), data, data + count);
    r.lastActivity = Clock::now();
    return count;
}

// libcurl hands over every header line of every response: interim 1xx answers,
// redirects it follows, trailers after a chunked body. Only the last block that
// was read to its empty line counts, as the final response's headers, and each
// line gets a CRLF whatever end the server gave it.
std::size_t onHeaderLine(char* data, std::size_t, std::size_t count, void* reception) {
    auto& r = *static_cast<Reception*>(reception);
    r.lastActivity = Clock::now();
    std::string_view line(data, count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        r.block.assign(line);
        r.block += "\r\n";
        r.inBlock = true;
    } else if (r.inBlock) {
        r.block += line;
        r.block += "\r\n";
        if (line.empty()) {
            r.lastBlock = r.block;
            r.inBlock = false;
        }
    }
    return count;
}

// Called once the connection is ready and the request is about to go out (for
// each request of a redirect chain): the connect timeout has done its part.
int onRequestReady(void* reception, char*, char*, int, int) {
    auto& r = *static_cast<Reception*>(reception);
    r.requestSent = true;
    r.lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Gives up when no byte has moved for the receive timeout. libcurl calls this
// often, also while nothing arrives.
int onProgress(void* reception, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto& r = *static_cast<Reception*>(reception);
    const Clock::time_point now = Clock::now();
    if (received + sent != r.bytesMoved) {
        r.bytesMoved = received + sent;
        r.lastActivity = now;
    }
    return r.requestSent && now - r.lastActivity > r.receiveTimeout ? 1 : 0;
}

// libcurl adds lines of its own unless the list names them; a name with an
// empty value only removes libcurl's line and is never sent. These are the
// lines it would add that the composed block must not gain.
constexpr std::string_view suppressedLines[] = {"Accept:", "Content-Type:", "Expect:", "Proxy-Connection:"};

// The block split into libcurl's list. A line whose value is empty is written
// "Name;", libcurl's form for sending "Name:" as it stands. libcurl drops a
// line with neither ":" nor ";", as it is no header.
CurlList headerList(std::string_view headerBlock) {
    CurlList list;
    auto append = [&list](const Text& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) return false;
        static_cast<void>(list.release());
        list.reset(grown);
        return true;
    };
    for (const Text& line : split(headerBlock, "\r\n")) {
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        const bool noValue = colon != Text::npos && trim(std::string_view(line).substr(colon + 1)).empty();
        if (!append(noValue ? line.substr(0, colon) + ";" : line)) return {};
    }
    for (const std::string_view line : suppressedLines)
        if (!append(Text(line))) return {};
    return list;
}

}  // namespace

CurlTransfer::CurlTransfer(CurlUrl address, CurlEasy easy, std::chrono::milliseconds receiveTimeout, bool post)
    : address_(std::move(address)), easy_(std::move(easy)), receiveTimeout_(receiveTimeout), post_(post) {}

std::optional<CurlTransfer> CurlTransfer::open(const WebSession& session, std::string_view address,
                                               const TransferSettings& settings) {
    if (!session.usable()) return std::nullopt;
    CurlUrl url{curl_url()};
    // The path goes out as composed: no dot segments squashed.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, Text(address).c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
        return std::nullopt;
    CurlEasy easy{curl_easy_init()};
    if (!easy) return std::nullopt;
    CURL* const e = easy.get();
    const Text agent(settings.agent);
    const Text proxy(settings.proxy);
    const Text verb(settings.verb);
    const auto& timeouts = session.timeouts();
    const bool ready =
        curl_easy_setopt(e, CURLOPT_CURLU, url.get()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, settings.followRedirects ? 1L : 0L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 20L) == CURLE_OK &&
        // The entity body as the server sent it: nothing asked for, nothing decoded.
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
        // Never the environment's proxy: either the one given, for every host, or none.
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, long{CURLPROXY_HTTP}) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOPROXY, "") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count())) == CURLE_OK &&
        (settings.verb == "POST" || curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str()) == CURLE_OK) &&
        (!settings.sessionCookies || session.shareCookiesWith(e));
    if (!ready) return std::nullopt;
    return CurlTransfer(std::move(url), std::move(easy), timeouts.receive, settings.verb == "POST");
}

TransferResponse CurlTransfer::send(std::string_view headerBlock, const Bytes* body) {
    Reception reception;
    reception.receiveTimeout = receiveTimeout_;
    CURL* const e = easy_.get();
    const CurlList headers = headerList(headerBlock);
    // A GET without a body is a plain GET; any body goes with its length.
    const bool withBody = body != nullptr && (post_ || !body->empty());
    // libcurl needs a pointer even for an empty body; a null one means "none set".
    static constexpr std::uint8_t noBytes = 0;
    const bool ready =
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &reception) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeaderLine) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &reception) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onRequestReady) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PREREQDATA, &reception) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &reception) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        (!withBody ||
         (curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())) == CURLE_OK &&
          curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->empty() ? &noBytes : body->data()) == CURLE_OK));
    // Like the platform send it stands in for, the outcome itself is not
    // looked at: what arrived before a failure is the answer.
    if (ready && headers) curl_easy_perform(e);
    return {std::move(reception.body), std::move(reception.lastBlock)};
}

}  // namespace pagiro
