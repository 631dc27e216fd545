/*
 * Pulls a field out of fetched text by finding a start marker and the end marker after it, each
 * with the quote placeholder first turned into a double quote.
 */
#include "web/fields.h"

namespace pagiro {

Text textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 int startPos, bool caseSensitive) {
    const Text start = replaceAll(startMarker, quoteMarkPlaceholder, "\"");
    const Text end = replaceAll(endMarker, quoteMarkPlaceholder, "\"");
    const int startAt = find(text, start, startPos, !caseSensitive);
    if (startAt == -1) return {};
    // The end marker is searched for only past the whole start marker, so a marker equal to or
    // overlapping the start cannot match the start itself.
    const int from = startAt + static_cast<int>(start.size());
    const int endAt = find(text, end, from, !caseSensitive);
    if (endAt == -1) return {};
    return mid(text, from, endAt - from);
}

Text headerValue(std::string_view line) {
    const int colon = find(line, ":");
    if (colon == -1) return {};
    return trim(line.substr(static_cast<std::size_t>(colon)));
}

}  // namespace pagiro
