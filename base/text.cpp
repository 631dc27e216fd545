/*
 * Small helpers over UTF-8 text held in string views: trimming, ASCII-only case handling, reading
 * a trailing number, and three walks with ICU's U8_NEXT that cut, check or decode characters. trim
 * and cutToBytes return views into the caller's text, so each result lives only as long as that
 * text does.
 */
#include "base/text.h"

#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>

namespace pagiro {
namespace {

constexpr std::string_view fullWidthSpace = "\xE3\x80\x80";  // U+3000

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

const std::uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

std::string_view trim(std::string_view text) {
    // Repeats until neither an ASCII space nor U+3000 leads, so a mixed run of space, U+3000 and
    // tab all goes; other Unicode spaces stay.
    for (;;) {
        if (!text.empty() && isAsciiSpace(text.front())) {
            text.remove_prefix(1);
        } else if (text.starts_with(fullWidthSpace)) {
            text.remove_prefix(fullWidthSpace.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (!text.empty() && isAsciiSpace(text.back())) {
            text.remove_suffix(1);
        } else if (text.ends_with(fullWidthSpace)) {
            text.remove_suffix(fullWidthSpace.size());
        } else {
            break;
        }
    }
    return text;
}

std::string toLowerAscii(std::string_view text) {
    std::string lower(text);
    // Only A to Z change; the bytes of multi-byte UTF-8 characters are all 0x80 or above and pass
    // untouched.
    for (char& c : lower) c = lowerAscii(c);
    return lower;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

std::optional<int> trailingNumber(std::string_view text) {
    std::size_t first = text.size();
    while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9') --first;
    if (first == text.size()) return std::nullopt;
    int number = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + first, end, number);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return number;
}

std::string_view cutToBytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Forward over whole characters (an ill-formed sequence counts as one), so
    // the cut falls where a reader of the text sees a boundary.
    std::size_t boundary = 0;
    std::size_t i = 0;
    // For example, "aé" is 61 C3 A9 and maxBytes is 2. After "a", i is 1 and boundary is 1. After
    // "é", i is 3, which is over 2, so the result is "a" and not a cut inside "é".
    while (i < text.size()) {
        UChar32 c = 0;
        U8_NEXT(bytes(text), i, text.size(), c);
        if (i > maxBytes) break;
        boundary = i;
    }
    return text.substr(0, boundary);
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c = 0;
        U8_NEXT(bytes(text), i, text.size(), c);
        if (c < 0) return false;
    }
    return true;
}

std::u32string characters(std::string_view text) {
    std::u32string result;
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c = 0;
        U8_NEXT(bytes(text), i, text.size(), c);
        // Each ill-formed sequence, as U8_NEXT measures it, becomes one U+FFFD, so no negative
        // value reaches the result.
        result.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return result;
}

}  // namespace pagiro
