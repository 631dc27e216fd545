#pragma once
// A loopback server for tests that must see the exact bytes of a request or
// send exact bytes back. It answers one request per connection, in arrival
// order, from a list of canned replies, on a thread of its own; it stops and
// joins in its destructor.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pagiro::test {

struct RawReply {
    // Sent as they stand once the request (its header block and any
    // Content-Length body) has been read.
    std::string bytes{};
    // Keep the connection open without another byte until the server stops,
    // instead of closing it after the bytes; no later connection is served.
    bool thenSilent = false;
    // After bytes: this many more bytes ('x'), made as they go out, so a
    // huge body costs the server no memory.
    std::size_t fillerBytes = 0;
    // After bytes (and filler): one byte ('.') at every such interval, for as
    // long as the client stays and the server lives; no later connection is
    // served meanwhile.
    std::chrono::milliseconds dripEvery{0};
};

// A complete answer with Content-Length and "Connection: close".
// headerLines: each line ended by CRLF.
std::string rawResponse(std::string_view statusLine, std::string_view headerLines, std::string_view body);

class RawHttpServer {
public:
    // The i-th connection gets replies[i]; once they run out, the last one again.
    explicit RawHttpServer(std::vector<RawReply> replies);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>"
    std::string origin() const;
    // Each request's bytes as received, in arrival order. A request is recorded
    // before its reply is sent.
    std::vector<std::string> requests() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A loopback port that refuses connections while this object lives: bound,
// never listening, so no other test can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace pagiro::test
