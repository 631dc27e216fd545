#pragma once
// Answers whose body is not simply handed over: one that drips, one that never
// ends, one padded to a given size. Each watches the stop signal, so a site
// that stops never waits for a client that reads slowly or not at all.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/sample-site/stop_signal.h"

namespace pagiro::site {

// Content-Length as usual, then one byte, a pause of perByte, the next byte...
void setDrippedBody(httplib::Response& response, std::shared_ptr<const std::string> text, const char* contentType,
                    std::chrono::milliseconds perByte, const StopSignal& stop);

// Status 200, no Content-Length: the bytes given, over and over, as fast as the
// client reads, until it hangs up or the site stops.
void setEndlessBody(httplib::Response& response, const std::vector<std::uint8_t>& start, const char* contentType,
                    const StopSignal& stop);

// The document with an HTML comment before its "</body>" that makes it exactly
// totalBytes long; unchanged when it is that long already. The filler is made
// as it is sent, so a huge document costs no memory.
void setPaddedBody(httplib::Response& response, const std::string& document, std::size_t totalBytes,
                   const char* contentType);

}  // namespace pagiro::site
