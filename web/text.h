#pragma once
// System text: byte strings in code page 936 (GBK). Positions are 1-based and
// counted in bytes; a search that finds nothing gives -1. A byte of 0x80 or
// above starts a double-byte character together with the byte after it, and no
// search ever matches from the second byte of such a character.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagiro {

using Text = std::string;                   // never holds a zero byte when built by textFromBytes
using Bytes = std::vector<std::uint8_t>;    // counted, may hold zero bytes
using TextList = std::vector<Text>;

// The bytes before the first zero byte.
Text textFromBytes(const Bytes& bytes);
Bytes bytesFromText(std::string_view text);

// A start of 1 or less means the beginning. Ignoring case folds ASCII letters
// only. An empty sought text gives 1 when the part searched is non-empty.
int find(std::string_view text, std::string_view sought, int start = 1, bool ignoreCase = false);
int findLast(std::string_view text, std::string_view sought);
Text left(std::string_view text, int n);
Text right(std::string_view text, int n);
Text mid(std::string_view text, int start, int n);
// Spaces are the ASCII space and the full-width space A1 A1; never tab, CR or LF.
Text trim(std::string_view text);
Text removeSpaces(std::string_view text);
// Empty pieces at the start and between separators are kept; none follows a
// separator that ends the text. The empty text gives no pieces.
TextList split(std::string_view text, std::string_view separator);
Text replaceAll(std::string_view text, std::string_view oldText, std::string_view newText);
Text toLower(std::string_view text);
// The decimal number at the start, after white space and one sign; full-width
// digits and signs count. 0 when there is none; saturates at the int range.
int toInteger(std::string_view text);

}  // namespace pagiro
