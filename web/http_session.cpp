#include "web/http_session.h"

#include <array>
#include <mutex>

#include "web/curl_handles.h"

namespace pagiro {

struct WebSession::State {
    bool globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    // One lock per kind of data that libcurl may share; it takes them from
    // whichever thread runs a transfer.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    CurlShare cookieShare;

    State() {
        if (!globalReady) return;
        CurlShare share{curl_share_init()};
        if (!share) return;
        const bool ready = curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &State::lock) == CURLSHE_OK &&
                           curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &State::unlock) == CURLSHE_OK &&
                           curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                           curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK;
        if (ready) cookieShare = std::move(share);
    }
    ~State() {
        cookieShare.reset();  // before the global clean-up it depends on
        if (globalReady) curl_global_cleanup();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* state) {
        static_cast<State*>(state)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* state) {
        static_cast<State*>(state)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

WebSession::WebSession(WebTimeouts timeouts) : state_(std::make_unique<State>()), timeouts_(timeouts) {}
WebSession::~WebSession() = default;
WebSession::WebSession(WebSession&&) noexcept = default;
WebSession& WebSession::operator=(WebSession&&) noexcept = default;

bool WebSession::usable() const { return state_ && state_->cookieShare; }

bool WebSession::shareCookiesWith(CURL* easy) const {
    // An empty cookie file name switches the cookie engine on without reading a file.
    return usable() && curl_easy_setopt(easy, CURLOPT_SHARE, state_->cookieShare.get()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "") == CURLE_OK;
}

}  // namespace pagiro
