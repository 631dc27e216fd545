/*
 * Cuts UTF-8 text into search tokens: kindOf sorts each code point into separator, character (an
 * ideograph or other CJK letter, a token on its own) or word (a letter or digit run with its
 * neighbours), and TextTokens::next skips separators, gives a character as the text's own bytes,
 * or gives a word run case-folded into folded_. isCharacterToken says whether a token is one
 * single character.
 */
#include "archive/text_tokens.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace pagiro {
namespace {

enum class Kind { separator, character, word };

Kind kindOf(UChar32 c) {
    // U8_NEXT gives a negative value for an ill-formed sequence.
    if (c < 0) return Kind::separator;  // not UTF-8
    if (c < 0x80) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? Kind::word
                                                                                          : Kind::separator;
    }
    // Nearly every character of a Chinese page: the unified ideographs and
    // their punctuation, told without asking ICU.
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)) return Kind::character;
    // These full-width marks are told apart before ICU is asked, so they never become tokens.
    if (c >= 0x3000 && c <= 0x3003) return Kind::separator;  // 、。 and the full-width space
    if (c >= 0xFF01 && c <= 0xFF0F) return Kind::separator;  // ！＂＃ ... ，－．／
    UErrorCode status = U_ZERO_ERROR;
    // Kana, hangul and bopomofo letters or digits are single-character tokens like ideographs;
    // letters of other scripts join words.
    switch (uscript_getScript(c, &status)) {
        case USCRIPT_HAN:
        case USCRIPT_HIRAGANA:
        case USCRIPT_KATAKANA:
        case USCRIPT_HANGUL:
        case USCRIPT_BOPOMOFO:
            if (u_isalnum(c)) return Kind::character;
            break;
        default:
            break;
    }
    return u_isalnum(c) ? Kind::word : Kind::separator;
}

void appendFolded(std::string& out, UChar32 c) {
    const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    char bytes[U8_MAX_LENGTH];
    int length = 0;
    UBool error = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, folded, error);
    // A folded code point that cannot be encoded adds nothing to the word.
    if (!error) out.append(bytes, static_cast<std::size_t>(length));
}

}  // namespace

bool isCharacterToken(std::string_view token) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(token.data());
    // At most 8 bytes are read, room for one code point; "中" ends at 3 of 3 bytes and passes, "中文"
    // ends at 3 of 6 and fails.
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(token.size(), 8));
    std::int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, at, size, c);
    return at == static_cast<std::int32_t>(token.size()) && kindOf(c) == Kind::character;
}

bool TextTokens::next(TextToken& token) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text_.data());
    const auto size = static_cast<std::int32_t>(text_.size());
    auto at = static_cast<std::int32_t>(at_);
    while (at < size) {
        const std::int32_t begin = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, size, c);
        const Kind kind = kindOf(c);
        if (kind == Kind::separator) continue;
        if (kind == Kind::character) {
            // Nothing to fold: the token is the text's own bytes.
            token.text = text_.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(at - begin));
        } else {
            folded_.clear();
            appendFolded(folded_, c);
            // at moves only past code points that are word ones; for "ab中" the loop stops with at
            // on "中", which the next call reads again.
            for (std::int32_t after = at; after < size; at = after) {
                U8_NEXT(bytes, after, size, c);
                if (kindOf(c) != Kind::word) break;
                appendFolded(folded_, c);
            }
            token.text = folded_;
        }
        at_ = static_cast<std::size_t>(at);
        token.begin = static_cast<std::size_t>(begin);
        token.end = at_;
        return true;
    }
    // Pinned at the end, later calls return false at once.
    at_ = text_.size();
    return false;
}

}  // namespace pagiro
