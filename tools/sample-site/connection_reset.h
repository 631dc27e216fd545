#pragma once
// Resets a connection the HTTP library holds, from inside its handler: the
// library does not hand its sockets out, so the connection is found by the
// peer's address and port.

#include <string>

namespace pagiro::site {

// The client sees "connection reset" at once, whatever was still unsent; the
// library's descriptor stays valid and is closed by the library as usual.
// False when no connection to that peer is open.
bool resetConnection(const std::string& peerAddress, int peerPort);

}  // namespace pagiro::site
