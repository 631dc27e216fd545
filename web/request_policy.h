#pragma once
// What every request to the site may do, one value that the page fetch and
// the download engine both hold: the origin it stays on, how many redirects it
// follows, how long it may take, how slow it may be and how much it may bring.

#include <chrono>
#include <cstdint>
#include <optional>

#include "web/origin.h"

namespace pagiro {

struct RequestPolicy {
    // The site. Page addresses must lie on it and redirects stay on it;
    // nothing: no page may be fetched and no redirect is followed.
    std::optional<Origin> origin{};
    int maxRedirects = 5;
    std::chrono::milliseconds connectTimeout{20'000};
    // Below lowSpeedBytes per second for lowSpeedTime fails a transfer (tooSlow).
    std::int64_t lowSpeedBytes = 1024;
    std::chrono::seconds lowSpeedTime{30};
    // A page or script: its whole fetch, and its body.
    std::chrono::milliseconds pageDeadline{60'000};
    std::int64_t maxPageBytes = 16 * 1024 * 1024;
    // A downloaded file: never more than this, nor more than announced. An
    // attempt has no total deadline: the low-speed limit ends a stalled one,
    // and the next goes on from the bytes done.
    std::int64_t maxFileBytes = 64 * 1024 * 1024;
};

}  // namespace pagiro
