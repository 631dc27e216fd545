#include "downloads/engine/transfer.h"

#include <curl/header.h>

#include <algorithm>
#include <charconv>

#include "web/url.h"

namespace pagiro {
namespace {

std::string hostKeyOf(const Text& url) { return urlHost(url) + ":" + std::to_string(urlPort(url)); }

Text headerValueOf(CURL* easy, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr) return {};
    return header->value;
}

// "bytes START-END/TOTAL" or "bytes */TOTAL"; -1 for a part that is "*" or missing.
struct ContentRange {
    std::int64_t start = -1;
    std::int64_t total = -1;
};

bool parseNumber(std::string_view& text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

ContentRange parseContentRange(std::string_view text) {
    ContentRange range;
    constexpr std::string_view unit = "bytes ";
    if (text.substr(0, unit.size()) != unit) return range;
    text.remove_prefix(unit.size());
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return range;
    std::string_view span = text.substr(0, slash);
    std::string_view total = text.substr(slash + 1);
    std::int64_t value = -1;
    if (parseNumber(total, value)) range.total = value;
    if (parseNumber(span, value)) range.start = value;
    return range;
}

bool isTransient(CURLcode result) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return true;
    default:
        return false;
    }
}

// The first look at a response, before its first body byte (or at its end
// when it has none): status, size, validator, and whether the file restarts.
void readResponse(Transfer& t) {
    CURL* easy = t.easy.get();
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.status);
    if (t.status < 200 || t.status >= 300) {
        t.body = Transfer::Body::discarding;
        return;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    Text validator = headerValueOf(easy, "ETag");
    if (validator.empty()) validator = headerValueOf(easy, "Last-Modified");

    std::int64_t total = -1;
    bool restarted = false;
    if (t.status == 206) {
        const ContentRange range = parseContentRange(headerValueOf(easy, "Content-Range"));
        if (range.start != t.attemptStart) {
            // Not the bytes asked for: begin the file again on the next connection.
            t.body = Transfer::Body::restart;
            setPosition(t, 0);
            t.events.noteResponse(*t.run, t.total, t.validator, true);
            return;
        }
        total = range.total >= 0 ? range.total : (length >= 0 ? t.attemptStart + length : -1);
    } else {
        if (t.attemptStart > 0) {
            // The server sent the whole file instead of the range.
            restarted = true;
            t.position = 0;
            if (!t.file.truncate(0)) {
                t.body = Transfer::Body::diskError;
                return;
            }
        }
        total = length;
    }
    t.total = total;
    t.validator = validator;
    t.events.noteResponse(*t.run, total, validator, restarted);
    if (total >= 0 && total != t.announcedTotal) {
        t.announcedTotal = total;
        t.events.emit(t.run, EngineEvent::sizeKnown, total);
    }
    t.body = Transfer::Body::writing;
}

std::size_t writeBody(char* data, std::size_t, std::size_t size, void* context) {
    Transfer& t = *static_cast<Transfer*>(context);
    if (t.body == Transfer::Body::pending) readResponse(t);
    if (t.body == Transfer::Body::discarding) return size;
    if (t.body != Transfer::Body::writing) return 0;
    const int limit = t.run->param.speedLimit;
    if (limit > 0) {
        // libcurl's own rate limit lets a whole socket buffer through at once,
        // which is a whole tile; hold each piece back until it is earned.
        const auto due = t.startedAt + std::chrono::microseconds(t.connectionBytes * 1000000 / limit);
        if (due > std::chrono::steady_clock::now()) {
            t.paused = true;
            t.pausedUntil = due;
            return CURL_WRITEFUNC_PAUSE;
        }
    }
    if (!t.file.writeAt(data, size, t.position)) {
        t.body = Transfer::Body::diskError;
        return 0;
    }
    setPosition(t, t.position + static_cast<std::int64_t>(size));
    t.connectionBytes += static_cast<std::int64_t>(size);
    t.lastByteAt = std::chrono::steady_clock::now();
    t.run->speedBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    return size;
}

}  // namespace

Transfer::Transfer(RunPtr runToDrive, const StartPoint& from, const NetworkOptions& options, EventDelivery& eventQueue)
    : run(std::move(runToDrive)),
      events(eventQueue),
      net(options),
      hostKey(hostKeyOf(run->param.url)),
      fresh(from.fresh),
      position(from.done),
      total(from.total),
      validator(from.validator) {}

void setPosition(Transfer& transfer, std::int64_t position) {
    transfer.position = position;
    transfer.run->done.store(position, std::memory_order_relaxed);
}

bool openTransferFile(Transfer& t) {
    const Text& localFile = t.run->param.localFile;
    if (t.fresh) {
        t.fresh = false;
        if (EngineFile::exists(localFile)) t.events.emit(t.run, EngineEvent::fileExists, 0);
        setPosition(t, 0);
        return t.file.openEmpty(localFile);
    }
    if (!t.file.openKeeping(localFile)) return false;
    const std::int64_t size = t.file.size();
    if (size < 0) return false;
    // The file is the truth: continue from what is really there.
    if (size < t.position) setPosition(t, size);
    return size == t.position || t.file.truncate(t.position);
}

void configureTransfer(Transfer& t, CURL* easy) {
    const TaskParam& param = t.run->param;
    t.attemptStart = t.position;
    t.body = Transfer::Body::pending;
    t.status = 0;
    t.startedAt = std::chrono::steady_clock::now();
    t.lastByteAt = t.startedAt;
    t.connectionBytes = 0;
    t.paused = false;
    curl_easy_setopt(easy, CURLOPT_URL, param.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // An empty proxy also keeps proxies named in the environment away.
    curl_easy_setopt(easy, CURLOPT_PROXY, param.proxy.c_str());
    if (!param.referer.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, param.referer.c_str());
    if (param.connectTimeout > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(param.connectTimeout));
    if (t.net.receiveBufferBytes > 0) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(t.net.receiveBufferBytes));
    t.headers.reset();
    if (t.position > 0) {
        const std::string range = std::to_string(t.position) + "-";
        curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
        if (!t.validator.empty()) {
            t.headers.reset(curl_slist_append(nullptr, ("If-Range: " + t.validator).c_str()));
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers.get());
        }
    }
}

bool isSilent(const Transfer& t, std::chrono::steady_clock::time_point now) {
    const int timeout = t.run->param.receiveTimeout;
    return timeout > 0 && !t.paused && now - t.lastByteAt >= std::chrono::milliseconds(timeout);
}

void resumeTransfer(Transfer& t) {
    t.paused = false;
    t.lastByteAt = std::chrono::steady_clock::now();
    curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);   // may hand over the held piece at once
}

Outcome judgeTransfer(Transfer& t, CURLcode result) {
    if (result == CURLE_OK && t.body == Transfer::Body::pending) readResponse(t);
    switch (t.body) {
    case Transfer::Body::restart:
        return Outcome::retry;
    case Transfer::Body::diskError:
        return Outcome::failed;
    case Transfer::Body::discarding:
        if (t.status >= 500) return Outcome::retry;
        if (t.status == 416) {
            // Asked for the bytes after the end: done already when the end is
            // where the file stands, else the file changed and begins again.
            const ContentRange range = parseContentRange(headerValueOf(t.easy.get(), "Content-Range"));
            if (range.total >= 0 && range.total == t.position) {
                t.total = range.total;
                return Outcome::finished;
            }
            setPosition(t, 0);
            t.events.noteResponse(*t.run, -1, {}, true);
            t.validator.clear();
            return Outcome::retry;
        }
        return Outcome::failed;
    case Transfer::Body::pending:
    case Transfer::Body::writing:
        break;
    }
    if (result != CURLE_OK) return isTransient(result) ? Outcome::retry : Outcome::failed;
    // A body that stopped short of its announced size is not a finished file.
    if (t.total >= 0 && t.position != t.total) return Outcome::retry;
    return Outcome::finished;
}

}  // namespace pagiro
