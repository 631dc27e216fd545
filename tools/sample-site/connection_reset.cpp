/*
 * Scans the process's open descriptors under /proc/self/fd and finds the first IPv4 socket whose
 * peer has the given address and port. It disconnects that socket with a reset, leaving the
 * descriptor for the library to close. Names that are not numbers, descriptors that are not
 * connected sockets and IPv6 peers are skipped.
 */
#include "tools/sample-site/connection_reset.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <system_error>

namespace pagiro::site {

bool resetConnection(const std::string& peerAddress, int peerPort) {
    std::error_code error;
    // If the directory cannot be opened, error is set and the loop runs no times, so the result is
    // false.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{}) continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
            ntohs(peer.sin_port) != peerPort) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) == nullptr || peerAddress != text) continue;
        // Connecting an established TCP socket to AF_UNSPEC disconnects it
        // with a reset, and leaves the descriptor open.
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        return connect(fd, &unspecified, sizeof unspecified) == 0;
    }
    return false;
}

}  // namespace pagiro::site
