#pragma once
// Conversion between UTF-8, UTF-16 and system text (code page 936).
// Characters that code page 936 lacks become "?"; malformed UTF-8 becomes
// U+FFFD and never stops a conversion. UTF-16 byte arrays hold little-endian
// units, two bytes each.

#include <string>
#include <string_view>

#include "web/text.h"

namespace pagiro {

enum class CodePage {
    // The system's code page. System text is code page 936, so that is what
    // it means here, whatever the host's locale says.
    ansi = 0,
    gbk = 936,
    utf8 = 65001,
};

// Every input unit, no terminator; empty for empty input.
Bytes utf8ToWide(const Bytes& utf8);
// Zero bytes pass through; combining marks are precomposed before the GBK step.
Bytes utf8ToGbk(const Bytes& utf8);
// The units of the text up to its first zero byte, then one zero unit.
Bytes textToWide(std::string_view text, CodePage codePage = CodePage::utf8);
// The units before the first zero unit, converted to the code page.
Text wideToText(const Bytes& wide, CodePage codePage = CodePage::ansi);
// Reads the text as UTF-8 up to its first zero byte.
Text utf8TextToGbk(std::string_view text);

// For the window and the file system, which speak UTF-16 and UTF-8.
std::u16string gbkToUtf16(std::string_view gbk);
Text utf16ToGbk(std::u16string_view utf16);
std::string gbkToUtf8(std::string_view gbk);

}  // namespace pagiro
