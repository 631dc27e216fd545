#pragma once
// Bytes that arrive become UTF-8 once, here; text that leaves for a site that
// wants GBK is encoded here. ICU does the work.

#include <optional>
#include <string>
#include <string_view>

namespace pagiro {

// The charset a response declares: the Content-Type header's charset, else a
// <meta charset> / <meta http-equiv> in the body's first 1024 bytes; lower
// case; empty when none.
std::string declaredCharset(std::string_view contentType, std::string_view body);
// The body as UTF-8. GBK, GB2312, GB18030 (any case, "cp936" too) through ICU;
// UTF-8 and an empty charset as they are, invalid sequences replaced by U+FFFD;
// an unknown charset as UTF-8. A UTF-8 byte-order mark is dropped.
std::string decodeToUtf8(std::string_view body, std::string_view charset);
// UTF-8 to code page 936 bytes, for a site that wants GBK; a character outside
// GBK becomes "?".
std::string encodeGbk(std::string_view utf8);

}  // namespace pagiro
