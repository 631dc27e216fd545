/*
 * Parses a Content-Range value into start, end and total. Any field the text does not give as a
 * whole non-negative number stays -1.
 */
#include "downloads/engine/content_range.h"

#include <charconv>

namespace pagiro {
namespace {

// A whole non-negative number, or -1.
std::int64_t number(std::string_view text) {
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters, a minus sign or overflow each give -1, so "12a" is rejected rather than
    // read as 12.
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) return -1;
    return value;
}

}  // namespace

ContentRange parseContentRange(std::string_view text) {
    ContentRange range;
    constexpr std::string_view unit = "bytes ";
    if (!text.starts_with(unit)) return range;
    text.remove_prefix(unit.size());
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return range;
    range.total = number(text.substr(slash + 1));
    const std::string_view span = text.substr(0, slash);
    const std::size_t dash = span.find('-');
    if (dash != std::string_view::npos) {
        range.start = number(span.substr(0, dash));
        range.end = number(span.substr(dash + 1));
        if (range.start < 0 || range.end < range.start) range.start = range.end = -1;
    }
    return range;
}

}  // namespace pagiro
