#pragma once
// What every page fetch of one program run shares: libcurl's global set-up,
// the cookie store, and the timeouts. The caller owns it (the program's global
// state holds one; a test makes its own) and hands it to each fetch.

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace pagiro {

struct WebTimeouts {
    // A server that never answers must not hold the window for good.
    std::chrono::milliseconds connect{20'000};
    // Counted from the moment the request goes out: the longest wait for the
    // next byte before the transfer is given up.
    std::chrono::milliseconds receive{30'000};
};

class WebSession {
public:
    explicit WebSession(WebTimeouts timeouts = {});
    ~WebSession();
    WebSession(WebSession&&) noexcept;
    WebSession& operator=(WebSession&&) noexcept;

    // False when libcurl could not be set up; every fetch then fails.
    bool usable() const;
    const WebTimeouts& timeouts() const { return timeouts_; }
    // Lets the transfer store and send cookies through the session's one cookie
    // store. False when that cannot be arranged.
    bool shareCookiesWith(CURL* easy) const;

private:
    struct State;
    std::unique_ptr<State> state_;
    WebTimeouts timeouts_;
};

}  // namespace pagiro
