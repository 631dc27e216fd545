/*
 * Parses a comma-separated list of kind=percent items into per-kind shares, and gives each tile
 * name at most one fault. It hashes the name into a bucket from 0 to 99 and walks the shares as
 * consecutive bands. One bad item rejects the whole text. Parsing keeps the total within 100, so
 * the bands never overlap.
 */
#include "tools/sample-site/fault_shares.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace pagiro::site {

std::optional<FaultShares> parseFaultShares(std::string_view text) {
    FaultShares shares;
    // Each kind's text is paired with a pointer to its member, so one loop can fill whichever
    // field an item names; seen[] is indexed in this same order.
    const std::pair<std::string_view, int FaultShares::*> kinds[] = {
        {"drop", &FaultShares::drop},     {"reset", &FaultShares::reset}, {"404", &FaultShares::notFound},
        {"503", &FaultShares::unavailable}, {"slow", &FaultShares::slow}};
    bool seen[std::size(kinds)] = {};
    int sum = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t equals = item.find('=');
        // An item without '=' fails the whole parse; this includes an empty text, a trailing comma
        // and ",,".
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view kind = item.substr(0, equals);
        const std::string_view number = item.substr(equals + 1);
        int percent = -1;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), percent);
        // from_chars must consume every character, so "3%" and an empty number fail, as does any
        // value outside 0..100.
        if (error != std::errc{} || end != number.data() + number.size() || percent < 0 || percent > 100) {
            return std::nullopt;
        }
        std::size_t k = 0;
        while (k < std::size(kinds) && kinds[k].first != kind) ++k;
        // An unknown kind fails, and so does a kind that repeats, as in "drop=1,drop=2".
        if (k == std::size(kinds) || seen[k]) return std::nullopt;
        seen[k] = true;
        shares.*kinds[k].second = percent;
        sum += percent;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // Each item may be valid alone while the sum is not: "drop=60,slow=50" totals 110 and is
    // rejected.
    if (sum > 100) return std::nullopt;
    return shares;
}

TileFault faultOf(const FaultShares& shares, std::string_view tileName) {
    // With all shares zero, no tile has a fault, and no hash is computed.
    if (!shares.any()) return TileFault::none;
    // FNV-1a: the same on every machine and in every run.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : tileName) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    int bucket = static_cast<int>(hash % 100);
    const std::pair<int, TileFault> bands[] = {{shares.drop, TileFault::drop},
                                               {shares.reset, TileFault::reset},
                                               {shares.notFound, TileFault::notFound},
                                               {shares.unavailable, TileFault::unavailable},
                                               {shares.slow, TileFault::slow}};
    // The bands follow one another. With drop=3 and reset=2, buckets 0..2 drop and 3..4 reset: for
    // bucket 4, 4 is not below 3, leaving 1, which is below 2. A bucket past the sum of the shares
    // gets none.
    for (const auto& [share, fault] : bands) {
        if (bucket < share) return fault;
        bucket -= share;
    }
    return TileFault::none;
}

}  // namespace pagiro::site
