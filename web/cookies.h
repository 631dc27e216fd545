#pragma once
// Cookie texts: name=value pieces separated by ";"; what is built here uses "; ".

#include <string_view>

#include "web/text.h"

namespace pagiro {

// Folds the cookies a response sets into the cookie text. Both arguments lose
// their spaces; cookies receives the merged text, which is also returned. New
// pieces come first and win over old ones of the same name; pieces whose value
// is "deleted" are dropped.
Text mergeCookies(Text& cookies, Text& newCookies);
// The trimmed part before the first "=", or the whole piece without one.
Text cookieName(std::string_view piece);
bool hasCookieName(const TextList& list, std::string_view name);
// 1-based index of the first element equal to the text, -1 when none.
int indexOfText(const TextList& list, std::string_view text);
// The pieces of the text, each kept once, in first-seen order.
Text joinDistinct(std::string_view text, std::string_view separator);

}  // namespace pagiro
