#pragma once
// Helpers on UTF-8 text that the standard library lacks. Everything inside the
// program is UTF-8; these never split a character.

#include <optional>
#include <string>
#include <string_view>

namespace pagiro {

// Without leading and trailing ASCII white space and U+3000 (the full-width space).
std::string_view trim(std::string_view text);
// ASCII letters only; other bytes unchanged.
std::string toLowerAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// The whole run of ASCII digits that ends the text: "A001" -> 1, "A100" -> 100,
// "E-3" -> 3. Nothing when the text does not end in a digit or the number
// does not fit an int.
std::optional<int> trailingNumber(std::string_view text);
// The longest prefix of at most maxBytes that ends on a character boundary.
std::string_view cutToBytes(std::string_view text, std::size_t maxBytes);
// True when the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The text's characters; each broken sequence is one U+FFFD.
std::u32string characters(std::string_view text);

}  // namespace pagiro
