#pragma once
// Faults on a share of the tiles, for a soak: which tiles fail, and how, is
// decided by each tile's name alone, so every run and every client sees the
// same tiles fail, and a share of 3% hits about 3% of any edition's tiles.

#include <optional>
#include <string_view>

namespace pagiro::site {

enum class TileFault {
    none,
    drop,         // announces the whole answer, sends half, closes
    reset,        // announces the whole answer, sends a quarter, resets the connection
    notFound,     // 404, every time
    unavailable,  // 503 with "Retry-After: 1"
    slow,         // the body takes slowTileMs to arrive, every time
};

// Per cent of all tiles, each kind its own tiles; at most 100 together.
struct FaultShares {
    int drop = 0;
    int reset = 0;
    int notFound = 0;
    int unavailable = 0;
    int slow = 0;

    bool any() const { return drop + reset + notFound + unavailable + slow > 0; }
    bool operator==(const FaultShares&) const = default;
};

// "drop=3,reset=2,404=1,503=2,slow=1": any of the kinds, each at most once.
std::optional<FaultShares> parseFaultShares(std::string_view text);

// The fault a tile ("A001_05") has, from a hash of its name.
TileFault faultOf(const FaultShares& shares, std::string_view tileName);

// drop, reset and 503 strike a tile's 1st, 3rd, 5th... answer, so the retry
// after one succeeds and the next run meets the fault again; 404 and slow
// strike every answer.
inline bool strikesEveryAnswer(TileFault fault) { return fault == TileFault::notFound || fault == TileFault::slow; }

}  // namespace pagiro::site
