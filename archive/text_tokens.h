#pragma once
// How the index cuts text into tokens, the same for a page and for what the
// user searches: each Chinese, Japanese or Korean character is a token of its
// own, so any run of two or more characters is a phrase; a run of other
// letters and digits is one token, case-folded; everything else (spaces,
// punctuation, symbols, bytes that are not UTF-8) only separates tokens.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pagiro {

struct TextToken {
    std::string_view text;  // valid until the next call of next()
    std::size_t begin = 0;  // its bytes in the text scanned
    std::size_t end = 0;
};

class TextTokens {
public:
    // Offsets are ints, as FTS5 takes them: a longer text is read up to 2 GB.
    explicit TextTokens(std::string_view text) : text_(text.substr(0, INT32_MAX)) {}
    // The next token; false at the end.
    bool next(TextToken& token);

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::string folded_;
};

// Whether token is one character that is a token on its own (Chinese,
// Japanese, Korean): found in a text wherever its bytes are.
bool isCharacterToken(std::string_view token);

}  // namespace pagiro
