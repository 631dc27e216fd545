#include "base/format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <iterator>
#include <string>
#include <string_view>

namespace pagiro {
namespace {

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = kib * 1024;
constexpr std::uint64_t gib = mib * 1024;

std::string twoDigits(std::uint64_t number) {
    return {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
}

// The size of a count whatever its sign, without overflow at the minimum.
std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// quotient / divisor rounded half away from zero, without the overflow of
// adding half the divisor first.
std::uint64_t roundedQuotient(std::uint64_t quotient, std::uint64_t divisor) {
    const std::uint64_t whole = quotient / divisor;
    const std::uint64_t rest = quotient % divisor;
    return rest >= divisor - rest ? whole + 1 : whole;
}

// bytes / unit (a power of two up to 2^30) rounded half away from zero to one
// decimal and printed with exactly one: in integers, so it is exact for every size.
std::uint64_t tenthsOf(std::uint64_t bytes, std::uint64_t unit) {
    return bytes / unit * 10 + roundedQuotient(bytes % unit * 10, unit);
}

std::string oneDecimal(std::uint64_t bytes, std::uint64_t unit) {
    const std::uint64_t tenths = tenthsOf(bytes, unit);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// done * 100 / total as hundredths of a percent, rounded half away from zero;
// total > 0. Exact in integers for any real file size.
std::uint64_t percentHundredths(std::uint64_t done, std::uint64_t total) {
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    if (done <= largest / 10000) return roundedQuotient(done * 10000, total);
    return static_cast<std::uint64_t>(std::llround(static_cast<long double>(done) * 10000 / total));
}

}  // namespace

std::string formatSize(std::int64_t bytes) {
    if (bytes < static_cast<std::int64_t>(kib)) return std::to_string(bytes) + "B";
    const auto size = static_cast<std::uint64_t>(bytes);
    // Each unit is kept up to and including 1024 of it.
    if (size / kib <= 1024) return std::to_string(size / kib) + "KB";
    if (size / mib <= 1024) return oneDecimal(size, mib) + "MB";
    return oneDecimal(size, gib) + "GB";
}

std::string formatHms(std::int64_t seconds) {
    // A negative count comes from a file that grew past the size the server
    // announced: no time can be told then either.
    if (seconds <= 0) return "--:--:--";
    const auto s = static_cast<std::uint64_t>(seconds);
    return twoDigits(s / 3600 % 60) + ":" + twoDigits(s / 60 % 60) + ":" + twoDigits(s % 60);
}

std::string formatPercent(std::int64_t done, std::int64_t total) {
    // Before the size is known there is no percentage.
    if (total <= 0) return {};
    const std::uint64_t hundredths = percentHundredths(magnitude(done), static_cast<std::uint64_t>(total));
    const char* const sign = done < 0 && hundredths != 0 ? "-" : "";
    return sign + std::to_string(hundredths / 100) + "." + twoDigits(hundredths % 100) + "%";
}

std::string formatSpeed(std::int64_t bytesPerSecond) {
    const std::uint64_t whole = roundedQuotient(magnitude(bytesPerSecond), kib);
    return (bytesPerSecond < 0 && whole != 0 ? "-" : "") + std::to_string(whole) + " KB";
}

std::string formatAmount(std::int64_t bytes) {
    const std::uint64_t size = bytes < 0 ? 0 : static_cast<std::uint64_t>(bytes);
    if (size < kib) return std::to_string(size) + " B";
    const std::uint64_t wholeKib = roundedQuotient(size, kib);
    if (wholeKib < 1024) return std::to_string(wholeKib) + " KB";
    // The last unit holds whatever is left: 2^63 bytes are 8.0 EB.
    constexpr std::string_view larger[] = {"MB", "GB", "TB", "PB", "EB"};
    std::uint64_t unit = mib;
    for (std::size_t i = 0;; ++i, unit *= kib) {
        if (tenthsOf(size, unit) < 10240 || i + 1 == std::size(larger)) {
            return oneDecimal(size, unit) + " " + std::string(larger[i]);
        }
    }
}

std::string formatRate(std::int64_t bytesPerSecond) { return formatAmount(bytesPerSecond) + "/s"; }

}  // namespace pagiro
