/*
 * Merges cookie texts by splitting on ";", matching pieces by name, and joining with "; ".
 * cookieName and hasCookieName decide which old pieces survive the merge, and joinDistinct then
 * removes exact repeats from the result.
 */
#include "web/cookies.h"

#include <algorithm>

namespace pagiro {
namespace {

Text join(const TextList& pieces, std::string_view separator) {
    Text joined;
    // No separator is placed before the first piece or after the last; an empty list joins to
    // empty text.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined.append(separator);
        joined.append(pieces[i]);
    }
    return joined;
}

}  // namespace

Text cookieName(std::string_view piece) {
    const int equals = find(piece, "=");
    return trim(equals == -1 ? piece : piece.substr(0, static_cast<std::size_t>(equals) - 1));
}

bool hasCookieName(const TextList& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(), [&](const Text& piece) { return cookieName(piece) == name; });
}

int indexOfText(const TextList& list, std::string_view text) {
    const auto found = std::find(list.begin(), list.end(), text);
    // The result is the position plus one, so the first element is 1.
    return found == list.end() ? -1 : static_cast<int>(found - list.begin()) + 1;
}

Text joinDistinct(std::string_view text, std::string_view separator) {
    TextList kept;
    for (Text& piece : split(text, separator)) {
        // Each check scans the kept pieces, so the whole pass is quadratic in the number of
        // pieces.
        if (indexOfText(kept, piece) == -1) kept.push_back(std::move(piece));
    }
    return join(kept, separator);
}

Text mergeCookies(Text& cookies, Text& newCookies) {
    cookies = removeSpaces(cookies);
    newCookies = removeSpaces(newCookies);
    TextList merged = split(newCookies, ";");
    for (Text& piece : split(cookies, ";")) {
        // Because merged grows as old pieces are added, each old name is added at most once, and
        // the first old piece seen with that name wins.
        if (!hasCookieName(merged, cookieName(piece))) merged.push_back(std::move(piece));
    }
    TextList alive;
    for (Text& piece : merged) {
        // A piece ending in "=deleted" is dropped whether new or old, so a new deletion also
        // removes the old value it displaced.
        if (right(piece, 8) != "=deleted") alive.push_back(std::move(piece));
    }
    // cookies is overwritten before returning, so the caller's text and the result match.
    cookies = joinDistinct(join(alive, "; "), "; ");
    return cookies;
}

}  // namespace pagiro
