/*
 * A loopback HTTP/1.1 server whose per-path FaultFile settings inject the failures a download
 * engine must survive: 404s, redirects, error statuses for the first requests, cut or endless
 * bodies, ignored ranges, stalls and slow chunks. The constructor binds an ephemeral port and
 * starts acceptLoop, which gives each connection a thread running serve. serve splits keep-alive
 * requests at the blank line, and respond records each request's Range and If-Range under the
 * mutex before picking the reply. stopping_, stallsReleased_ and released_ wake stalled or paused
 * connections, and the destructor stops, releases and joins every thread.
 */
#include "support/engine_fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace pagiro::test {
namespace {

// Every poll or timed wait lasts at most this long, so the loops notice stopping_ quickly.
constexpr int pollStepMs = 20;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string headerValue(const std::string& head, const std::string& name) {
    const std::string lowered = lower(head);
    // Matching after a CRLF skips the request line, and the lowered copy keeps offsets equal to
    // those in head.
    const std::size_t at = lowered.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    // Skips CRLF, name and colon: for "range" that is 2 + 5 + 1 = 8 bytes past at.
    std::size_t begin = at + name.size() + 3;
    while (begin < head.size() && head[begin] == ' ') ++begin;
    // head always ends with CRLF, so the value's end is always found.
    return head.substr(begin, head.find("\r\n", begin) - begin);
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Any other status still gets a reason phrase, keeping the status line well-formed.
    default: return "Status";
    }
}

}  // namespace

EngineFaultServer::EngineFaultServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, read back by getsockname below.
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 128);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

EngineFaultServer::~EngineFaultServer() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so a thread in pause cannot miss it between checking and waiting.
        stopping_ = true;
    }
    // Wakes stalled and paused connections so their threads can end before the joins below.
    releaseStalls();
    acceptThread_.join();
    // Only after the accept thread has ended, since it alone changes connections_.
    for (auto& connection : connections_) connection->thread.join();
    ::close(listener_);
}

std::string EngineFaultServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void EngineFaultServer::add(const std::string& path, FaultFile file) {
    const std::lock_guard lock(mutex_);
    files_[path] = std::move(file);
}

FaultFile EngineFaultServer::file(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    return found == files_.end() ? FaultFile{} : found->second;
}

std::vector<SeenRequest> EngineFaultServer::requests(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto found = seen_.find(path);
    return found == seen_.end() ? std::vector<SeenRequest>{} : found->second;
}

void EngineFaultServer::releaseStalls() {
    {
        const std::lock_guard lock(mutex_);
        stallsReleased_ = true;
    }
    released_.notify_all();
}

void EngineFaultServer::acceptLoop() {
    while (!stopping_) {
        // Finished connection threads are joined here, on the only thread that changes the list,
        // so it does not keep growing.
        std::erase_if(connections_, [](const std::unique_ptr<Connection>& connection) {
            if (!connection->finished) return false;
            connection->thread.join();
            return true;
        });
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, pollStepMs) <= 0) continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        // Head and body go out in separate sends: without this, Nagle and the
        // client's delayed acknowledgement add 40 ms to every response.
        const int noDelay = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        auto connection = std::make_unique<Connection>();
        Connection& added = *connection;
        // open_ counts live connections; maxOpen_ keeps the highest count seen, raised by a
        // compare-exchange that retries only while the stored maximum is still below now.
        const int now = ++open_;
        int seenMax = maxOpen_.load();
        while (now > seenMax && !maxOpen_.compare_exchange_weak(seenMax, now)) {}
        // &added stays valid because the Connection lives on the heap; moving its unique_ptr in
        // the vector does not move it.
        added.thread = std::thread([this, socket, &added] {
            serve(socket);
            ::close(socket);
            --open_;
            // Set last, after the socket is closed, so a join after seeing it only waits for the
            // thread to return.
            added.finished = true;
        });
        connections_.push_back(std::move(connection));
    }
}

void EngineFaultServer::serve(int socket) {
    std::string buffer;
    char chunk[4096];
    while (!stopping_) {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            // The head keeps its last CRLF so headerValue finds every header's end; what follows
            // the blank line stays in buffer as the next pipelined request.
            const std::string head = buffer.substr(0, end + 2);
            buffer.erase(0, end + 4);
            // The path is the text between the first two spaces, e.g. "GET /a.bin HTTP/1.1" gives
            // "/a.bin".
            const std::size_t pathStart = head.find(' ') + 1;
            const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
            const SeenRequest request{headerValue(head, "range"), headerValue(head, "if-range")};
            // false closes the connection; true waits for the next request on it.
            if (!respond(socket, path, request)) return;
            continue;
        }
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, pollStepMs) <= 0) continue;
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        // Zero means the client closed, negative an error; both end the connection.
        if (got <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

bool EngineFaultServer::respond(int socket, const std::string& path, const SeenRequest& request) {
    FaultFile file;
    std::size_t count = 0;
    bool known = false;
    {
        const std::lock_guard lock(mutex_);
        auto& seen = seen_[path];
        seen.push_back(request);
        // count is this request's 1-based number for the path across all connections, and drives
        // failFirst and dropFirst.
        count = seen.size();
        const auto found = files_.find(path);
        if (found != files_.end()) {
            file = found->second;
            known = true;
        }
    }
    auto sendStatus = [&](int status, const std::string& extra) {
        // Every bodiless reply sends the two bytes "no" to fill its Content-Length of 2.
        const std::string text = "no";
        const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                                  "\r\nContent-Length: 2\r\n" + extra + "\r\n" + text;
        return sendAll(socket, reply.data(), reply.size());
    };
    if (!known) return sendStatus(404, "");
    // Never answers: the connection is held until stalls are released or the client leaves, then
    // closed.
    if (file.silent) {
        waitForRelease(socket);
        return false;
    }
    if (!file.location.empty()) return sendStatus(302, "Location: " + file.location + "\r\n");
    if (file.status != 200) return sendStatus(file.status, "");
    // With failFirst 2, requests one and two get failStatus and the third is served.
    if (static_cast<int>(count) <= file.failFirst) return sendStatus(file.failStatus, "");
    if (file.endless) return sendEndless(socket, file.body);

    const std::size_t size = file.body.size();
    std::size_t start = 0;
    bool partial = false;
    // A range is honoured only with no If-Range, an If-Range equal to the ETag or Last-Modified,
    // or ignoreIfRange; otherwise the whole body goes out with 200.
    const bool validatorHolds = file.ignoreIfRange || request.ifRange.empty() || (!file.etag.empty() && request.ifRange == file.etag) ||
                                (!file.lastModified.empty() && request.ifRange == file.lastModified);
    if (request.range.rfind("bytes=", 0) == 0 && !file.ignoreRange && validatorHolds) {
        // stoul reads the number after "bytes=", so "bytes=100-" starts at 100; rangeFromZero
        // answers 206 from byte 0 whatever was asked.
        start = file.rangeFromZero ? 0 : std::stoul(request.range.substr(6));
        if (start >= size) {
            return sendStatus(416, "Content-Range: bytes */" + std::to_string(size) + "\r\n");
        }
        partial = true;
    }
    const std::string part = file.body.substr(start);
    std::string head = partial ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) +
                                     "-" + std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n"
                               : std::string("HTTP/1.1 200 OK\r\n");
    if (!file.etag.empty()) head += "ETag: " + file.etag + "\r\n";
    if (!file.lastModified.empty()) head += "Last-Modified: " + file.lastModified + "\r\n";
    // Without a length the body ends when the connection closes, which is why respond then returns
    // false.
    head += file.noLength ? std::string("Connection: close\r\n")
                          : "Content-Length: " + std::to_string(part.size()) + "\r\n";
    head += "\r\n";
    if (!sendAll(socket, head.data(), head.size())) return false;

    // The head promised the whole part; only half goes out, e.g. 500 of 1000 bytes, before the
    // connection closes.
    if (static_cast<int>(count) <= file.dropFirst || file.shortBody) {
        sendAll(socket, part.data(), part.size() / 2);
        return false;
    }
    std::size_t offset = 0;
    // Only responses from byte 0 stall, so a resumed range request gets past; the first stallAt
    // bytes go out and the rest wait for releaseStalls.
    if (file.stallAt != std::string::npos && start == 0) {
        offset = std::min(file.stallAt, part.size());
        if (!sendAll(socket, part.data(), offset) || !waitForRelease(socket)) return false;
    }
    if (!sendBody(socket, file, part, offset)) return false;
    return !file.noLength;
}

bool EngineFaultServer::sendBody(int socket, const FaultFile& file, const std::string& part, std::size_t offset) {
    if (file.chunk == 0 || file.chunkDelayMs == 0) return sendAll(socket, part.data() + offset, part.size() - offset);
    while (offset < part.size()) {
        const std::size_t n = std::min(file.chunk, part.size() - offset);
        if (!sendAll(socket, part.data() + offset, n)) return false;
        offset += n;
        // No pause after the last chunk; a stop during a pause ends the connection.
        if (offset < part.size() && !pause(file.chunkDelayMs)) return false;
    }
    return true;
}

bool EngineFaultServer::pause(int ms) {
    std::unique_lock lock(mutex_);
    // Waits the whole ms unless the server stops, and returns false only then.
    return !released_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

bool EngineFaultServer::sendEndless(int socket, const std::string& body) {
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    if (!sendAll(socket, head.data(), head.size())) return false;
    // Ends when the client closes (the send fails) or the server stops.
    while (!stopping_ && sendAll(socket, body.data(), body.size())) {}
    return false;
}

bool EngineFaultServer::waitForRelease(int socket) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Wakes every pollStepMs to check on the client; once stalls are released, returns
            // true unless the server is also stopping.
            if (released_.wait_for(lock, std::chrono::milliseconds(pollStepMs), [this] { return stallsReleased_; })) {
                return !stopping_;
            }
        }
        // The client may give up meanwhile: then this connection is done.
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, 0) > 0) {
            char probe = 0;
            // MSG_PEEK leaves data unread; only a close or an error ends the wait.
            if (::recv(socket, &probe, 1, MSG_PEEK) <= 0) return false;
        }
    }
}

bool EngineFaultServer::sendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        // A short send continues from where it stopped; zero or an error gives up.
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace pagiro::test
