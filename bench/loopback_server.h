#pragma once
// An HTTP server for a benchmark's files on a loopback port of its own, from
// threads of its own, until destroyed.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace pagiro::bench {

class LoopbackServer {
public:
    // routes sets up what is served before the server listens.
    explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes) {
        routes(server_);
        // Headers and body leave in separate writes: without this, Nagle and
        // the client's delayed ACK would add 40 ms stalls to the download.
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
        widenBacklog(port_);
        // Already listening: a connection made before the thread accepts waits in the backlog.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>", no trailing slash.
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    // httplib listens with a backlog of 5: eight connections opened at once
    // on a busy machine overflow it, and each SYN dropped costs its client a
    // second. The listening socket, found by its port, gets the system's.
    static void widenBacklog(int port) {
        for (int fd = 0; fd < 1024; ++fd) {
            sockaddr_in address{};
            socklen_t length = sizeof address;
            int listening = 0;
            socklen_t size = sizeof listening;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
                address.sin_family != AF_INET || ntohs(address.sin_port) != port) {
                continue;
            }
            if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) {
                ::listen(fd, SOMAXCONN);
            }
        }
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace pagiro::bench
