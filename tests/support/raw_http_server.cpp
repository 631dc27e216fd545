/*
 * Serves canned HTTP replies on a loopback socket from a single thread, one connection at a time.
 * The State holds the listener, the replies, the recorded requests and a pipe. The destructor
 * writes one byte to the pipe, and since nothing reads it back, the pipe stays readable from then
 * on. Every wait in the thread, whether accepting, reading or sending, polls its socket together
 * with that pipe, so a stalled client or a drip cannot keep the destructor from joining. Only the
 * request list is shared with the test's thread, under the mutex.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace pagiro::test {
namespace {

// Owns one descriptor and closes it when destroyed; release hands it over without closing.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// A socket bound to 127.0.0.1 on a port the system picks.
std::pair<Fd, int> boundLoopbackSocket() {
    Fd socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads back which one, in network
    // byte order.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (socket.get() < 0 || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {Fd{}, 0};
    return {std::move(socket), ntohs(address.sin_port)};
}

std::size_t contentLength(std::string_view head) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Lower-casing lets the header match in any case, and the leading CRLF keeps it from matching
    // inside another header's value. The first header line is still found, because the request
    // line always comes before it.
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    // 17 is the length of the searched text, so parsing starts right after the colon; strtoul
    // skips the spaces and gives 0 when no digits follow.
    return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

std::string rawResponse(std::string_view statusLine, std::string_view headerLines, std::string_view body) {
    std::string response(statusLine);
    response += "\r\n";
    response += headerLines;
    response += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    response += body;
    return response;
}

struct RawHttpServer::State {
    std::vector<RawReply> replies;
    Fd listener;
    int port = 0;
    Fd wakeRead, wakeWrite;  // written once, by the destructor, to stop the thread
    mutable std::mutex mutex;
    std::vector<std::string> requests;
    std::thread thread;

    // Waits until fd is ready for events; false once the server is stopping.
    bool waitFor(int fd, short events) const {
        // Slot 1 is the wake pipe and is checked first, so stopping wins even when the socket is
        // ready as well.
        pollfd fds[2] = {{fd, events, 0}, {wakeRead.get(), POLLIN, 0}};
        while (true) {
            if (::poll(fds, 2, -1) < 0) return false;
            if (fds[1].revents != 0) return false;
            if (fds[0].revents != 0) return true;
        }
    }
    bool waitReadable(int fd) const { return waitFor(fd, POLLIN); }

    // False once the server is stopping, or the interval passed.
    bool sleepUnlessStopping(std::chrono::milliseconds interval) const {
        pollfd wake{wakeRead.get(), POLLIN, 0};
        // Only a return of 0, the interval passing with no wake byte, gives true; a wake byte or a
        // poll error gives false.
        return ::poll(&wake, 1, static_cast<int>(interval.count())) == 0;
    }

    std::optional<std::string> readRequest(int fd) const {
        std::string request;
        char buffer[4096];
        while (true) {
            const std::size_t headEnd = request.find("\r\n\r\n");
            // The head keeps the CRLF of its last header line so contentLength can find any
            // header. With Content-Length: 5 the request is complete once 5 bytes follow the blank
            // line; without the header, as soon as the blank line arrives.
            if (headEnd != std::string::npos &&
                request.size() >= headEnd + 4 + contentLength(std::string_view(request).substr(0, headEnd + 2)))
                return request;
            if (!waitReadable(fd)) return std::nullopt;
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            // A client that closes early still has what it sent recorded; a connection that sent
            // nothing is skipped.
            if (count <= 0) return request.empty() ? std::nullopt : std::optional(request);
            request.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // False when the client left or the server is stopping.
    bool sendAll(int fd, std::string_view bytes) const {
        while (!bytes.empty()) {
            if (!waitFor(fd, POLLOUT)) return false;
            // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a signal; EAGAIN
            // after a ready poll simply polls again.
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    bool sendFiller(int fd, std::size_t count) const {
        // One 64 KiB piece is reused, so 200000 filler bytes go out as 65536, 65536, 65536 and
        // 3392.
        const std::string piece(64 * 1024, 'x');
        while (count > 0) {
            const std::size_t n = std::min(count, piece.size());
            if (!sendAll(fd, std::string_view(piece).substr(0, n))) return false;
            count -= n;
        }
        return true;
    }

    void drip(int fd, std::chrono::milliseconds every) const {
        // Ends on stop or on a failed send, which is how a client that left ends the drip.
        while (sleepUnlessStopping(every))
            if (!sendAll(fd, ".")) return;
    }

    void serve() {
        // The index advances on every pass, including failed accepts and connections that sent
        // nothing, so these use up a reply too.
        for (std::size_t index = 0;; ++index) {
            if (!waitReadable(listener.get())) return;
            // The Fd closes the connection at the end of each pass; that close is what ends each
            // reply.
            const Fd connection{::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC)};
            if (connection.get() < 0) continue;
            std::optional<std::string> request = readRequest(connection.get());
            if (!request) continue;
            {
                const std::lock_guard lock(mutex);
                requests.push_back(std::move(*request));
            }
            // Without replies a default RawReply goes out: no bytes, so the connection simply
            // closes.
            const RawReply& reply = replies.empty() ? RawReply{} : replies[std::min(index, replies.size() - 1)];
            if (!sendAll(connection.get(), reply.bytes) || !sendFiller(connection.get(), reply.fillerBytes)) continue;
            if (reply.dripEvery.count() > 0) drip(connection.get(), reply.dripEvery);
            if (reply.thenSilent) {
                // Holds this connection open until the wake byte arrives, and then the thread
                // ends; no later connection is accepted.
                pollfd wake{wakeRead.get(), POLLIN, 0};
                ::poll(&wake, 1, -1);
                return;
            }
        }
    }
};

RawHttpServer::RawHttpServer(std::vector<RawReply> replies) : state_(std::make_unique<State>()) {
    state_->replies = std::move(replies);
    auto [listener, port] = boundLoopbackSocket();
    int wake[2];
    // On any failure the constructor returns without a thread, the port stays 0, and the
    // destructor has nothing to stop.
    if (listener.get() < 0 || ::listen(listener.get(), 16) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) return;
    state_->listener = std::move(listener);
    state_->port = port;
    state_->wakeRead = Fd{wake[0]};
    state_->wakeWrite = Fd{wake[1]};
    // The thread gets a raw pointer; the State outlives the thread because the destructor joins
    // before the unique_ptr frees it.
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

RawHttpServer::~RawHttpServer() {
    if (!state_->thread.joinable()) return;
    const char stop = 1;
    // The byte is never read back, so every later wait in the thread sees the pipe readable.
    static_cast<void>(::write(state_->wakeWrite.get(), &stop, 1));
    state_->thread.join();
}

int RawHttpServer::port() const { return state_->port; }

std::string RawHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::vector<std::string> RawHttpServer::requests() const {
    const std::lock_guard lock(state_->mutex);
    return state_->requests;
}

RefusingPort::RefusingPort() {
    auto [socket, port] = boundLoopbackSocket();
    port_ = port;
    // The socket stays open, bound but not listening, so connections to the port are refused until
    // the destructor closes it.
    socket_ = socket.release();
}

RefusingPort::~RefusingPort() {
    if (socket_ >= 0) ::close(socket_);
}

}  // namespace pagiro::test
