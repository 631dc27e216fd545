/*
 * Provides string helpers (find, slice, trim, split, replace, lower case, integer parsing) for
 * text in which any byte of 0x80 or more starts a two-byte character together with the byte after
 * it. Scans walk forward from the start or from a known boundary by charLength, so a match never
 * begins on a second byte, and case folding touches only single-byte ASCII letters. Positions are
 * 1-based and -1 means none. left, right and mid count bytes, not characters.
 */
#include "web/text.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace pagiro {
namespace {

bool isLeadByte(unsigned char byte) { return byte >= 0x80; }

// Length of the character starting at offset i: 2 for a lead byte with a
// second byte after it, else 1 (a lone lead byte at the end counts alone).
std::size_t charLength(std::string_view text, std::size_t i) {
    // For "\xB0\xA1x", offset 0 gives 2 and offset 2 gives 1.
    return isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares character by character, so the second byte of a double-byte
// character is never folded even when it looks like an ASCII letter.
bool equalsAt(std::string_view text, std::size_t at, std::string_view sought, bool ignoreCase) {
    // Callers pass an offset inside text, so the subtraction cannot wrap. A sought longer than
    // what remains fails before any byte is read.
    if (text.size() - at < sought.size()) return false;
    if (!ignoreCase) return std::memcmp(text.data() + at, sought.data(), sought.size()) == 0;
    // The walk follows sought's own character boundaries, and text is read at the same offsets.
    for (std::size_t i = 0; i < sought.size();) {
        const std::size_t n = charLength(sought, i);
        if (n == 2) {
            if (text[at + i] != sought[i] || text[at + i + 1] != sought[i + 1]) return false;
        } else if (foldAscii(text[at + i]) != foldAscii(sought[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

// First occurrence at or after byte offset `from`, which must be a character
// boundary; npos when none. Steps over whole characters.
std::size_t findFrom(std::string_view text, std::string_view sought, std::size_t from, bool ignoreCase) {
    // An empty sought matches at from itself.
    for (std::size_t i = from; i < text.size(); i += charLength(text, i)) {
        if (equalsAt(text, i, sought, ignoreCase)) return i;
    }
    return std::string_view::npos;
}

bool isSpaceAt(std::string_view text, std::size_t i, std::size_t length) {
    return (length == 1 && text[i] == ' ') ||
           (length == 2 && text[i] == '\xA1' && text[i + 1] == '\xA1');
}

// Offset 0 becomes position 1.
int toPosition(std::size_t offset) { return offset == std::string_view::npos ? -1 : static_cast<int>(offset + 1); }

}  // namespace

// Stops at the first zero byte: {'a', 0, 'b'} gives "a".
Text textFromBytes(const Bytes& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return Text(bytes.begin(), end);
}

Bytes bytesFromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

int find(std::string_view text, std::string_view sought, int start, bool ignoreCase) {
    // start 1 or less searches from the beginning. Otherwise wanted is the 0-based byte offset.
    const std::size_t wanted = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (wanted >= text.size()) return -1;
    // Character boundaries are only known from the beginning of the text.
    std::size_t from = 0;
    while (from < wanted) from += charLength(text, from);
    // A wanted offset on a second byte rounds up to the next boundary: in "\xB0\xA1x" with start
    // 2, from goes 0 to 2, so the search begins at "x".
    if (from >= text.size()) return -1;
    if (sought.empty()) return 1;
    return toPosition(findFrom(text, sought, from, ignoreCase));
}

int findLast(std::string_view text, std::string_view sought) {
    if (sought.empty()) return text.empty() ? -1 : 1;
    std::size_t last = std::string_view::npos;
    for (std::size_t at = findFrom(text, sought, 0, false); at != std::string_view::npos;
         at = findFrom(text, sought, at + charLength(text, at), false)) {
        last = at;
    }
    return toPosition(last);
}

Text left(std::string_view text, int n) {
    // An n past the end returns the whole text, because substr clamps.
    if (n <= 0) return {};
    return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text right(std::string_view text, int n) {
    if (n <= 0) return {};
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
    return Text(text.substr(text.size() - count));
}

Text mid(std::string_view text, int start, int n) {
    // mid("abcdef", 3, 2) is "cd". An n reaching past the end stops at the end.
    if (start < 1 || static_cast<std::size_t>(start) > text.size() || n <= 0) return {};
    return Text(text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n)));
}

Text trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // just past the last character that is not a space
    // Stays true while only spaces (' ' or the pair A1 A1) have been seen. If it is still true at
    // the end, the text was all spaces and trim returns empty.
    bool leading = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = charLength(text, i);
        if (!isSpaceAt(text, i, n)) {
            if (leading) begin = i;
            leading = false;
            end = i + n;
        }
        i += n;
    }
    return leading ? Text{} : Text(text.substr(begin, end - begin));
}

Text removeSpaces(std::string_view text) {
    Text result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = charLength(text, i);
        if (!isSpaceAt(text, i, n)) result.append(text.substr(i, n));
        i += n;
    }
    return result;
}

TextList split(std::string_view text, std::string_view separator) {
    TextList pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) return {Text(text)};
    std::size_t from = 0;
    // Adjacent or leading separators give empty pieces, but a trailing one adds none: "a,,b,"
    // splits to "a", "", "b".
    for (std::size_t at = findFrom(text, separator, 0, false); at != std::string_view::npos;
         at = findFrom(text, separator, from, false)) {
        pieces.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    if (from < text.size()) pieces.emplace_back(text.substr(from));
    return pieces;
}

Text replaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
    if (oldText.empty()) return Text(text);
    Text result;
    result.reserve(text.size());
    std::size_t from = 0;
    // Matches do not overlap, and the search resumes after the replaced text, so newText is never
    // searched again.
    for (std::size_t at = findFrom(text, oldText, 0, false); at != std::string_view::npos;
         at = findFrom(text, oldText, from, false)) {
        result.append(text.substr(from, at - from)).append(newText);
        from = at + oldText.size();
    }
    result.append(text.substr(from));
    return result;
}

Text toLower(std::string_view text) {
    Text result(text);
    // Stepping by whole characters keeps every second byte unfolded.
    for (std::size_t i = 0; i < result.size(); i += charLength(result, i)) result[i] = foldAscii(result[i]);
    return result;
}

int toInteger(std::string_view text) {
    // Full-width forms (A3 xx) count as the ASCII character xx - 0x80.
    const auto asciiAt = [&](std::size_t i, std::size_t& length) -> char {
        length = charLength(text, i);
        if (length == 2 && text[i] == '\xA3' && static_cast<unsigned char>(text[i + 1]) >= 0xA1) return static_cast<char>(static_cast<unsigned char>(text[i + 1]) - 0x80);
        if (length == 2 && text[i] == '\xA1' && text[i + 1] == '\xA1') return ' ';
        return length == 1 ? text[i] : '\0';
    };
    std::size_t i = 0;
    std::size_t length = 0;
    while (i < text.size()) {
        const char c = asciiAt(i, length);
        // Skips ' ' and '\t' through '\r', in single-byte or two-byte form.
        if (c != ' ' && (c < '\t' || c > '\r')) break;
        i += length;
    }
    bool negative = false;
    if (i < text.size()) {
        const char c = asciiAt(i, length);
        if (c == '+' || c == '-') {
            negative = c == '-';
            i += length;
        }
    }
    long long value = 0;
    while (i < text.size()) {
        const char c = asciiAt(i, length);
        if (c < '0' || c > '9') break;
        // Saturate rather than wrap: a page number of 10^12 must not turn negative.
        value = std::min<long long>(value * 10 + (c - '0'), static_cast<long long>(INT_MAX) + 1);
        i += length;
    }
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

}  // namespace pagiro
