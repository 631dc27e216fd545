#include "web/charset.h"

#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>

#include "base/text.h"

namespace pagiro {
namespace {

constexpr UChar32 replacementCharacter = 0xFFFD;
constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
// How far into a body a <meta> naming the charset counts.
constexpr std::size_t metaWindow = 1024;
// Byte-exact with Windows code page 936: 0x80 is the euro sign.
constexpr const char* codePage936 = "windows-936-2000";

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

Converter openConverter(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter converter{ucnv_open(name, &error)};
    if (U_FAILURE(error)) converter.reset();
    return converter;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The value after "charset" and "=" at or after from, unquoted; empty when the
// next "charset" there is no such assignment.
std::string charsetAfter(std::string_view lower, std::size_t from, std::size_t end) {
    for (std::size_t at = lower.find("charset", from); at != std::string_view::npos && at < end;
         at = lower.find("charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < end && isSpace(lower[i])) ++i;
        if (i >= end || lower[i] != '=') continue;
        ++i;
        while (i < end && isSpace(lower[i])) ++i;
        if (i < end && (lower[i] == '"' || lower[i] == '\'')) ++i;
        const std::size_t start = i;
        while (i < end && !isSpace(lower[i]) && lower[i] != '"' && lower[i] != '\'' && lower[i] != ';' &&
               lower[i] != '>' && lower[i] != ',')
            ++i;
        if (i > start) return std::string(lower.substr(start, i - start));
    }
    return {};
}

std::string metaCharset(std::string_view body) {
    const std::string head = toLowerAscii(body.substr(0, metaWindow));
    for (std::size_t tag = head.find("<meta"); tag != std::string::npos; tag = head.find("<meta", tag + 5)) {
        const std::size_t end = std::min(head.find('>', tag), head.size());
        std::string charset = charsetAfter(head, tag + 5, end);
        if (!charset.empty()) return charset;
    }
    return {};
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    // UTF-8 never needs more UTF-16 units than it has bytes.
    std::u16string units(utf8.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<std::int32_t>(units.size()), &length, utf8.data(),
                         static_cast<std::int32_t>(utf8.size()), replacementCharacter, nullptr, &error);
    if (U_FAILURE(error)) return {};
    units.resize(static_cast<std::size_t>(length));
    return units;
}

std::string utf16ToUtf8(std::u16string_view units) {
    if (units.empty()) return {};
    // One unit never needs more than three bytes (a pair needs four for two).
    std::string utf8(units.size() * 3, '\0');
    std::int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<std::int32_t>(utf8.size()), &length, units.data(),
                       static_cast<std::int32_t>(units.size()), replacementCharacter, nullptr, &error);
    if (U_FAILURE(error)) return {};
    utf8.resize(static_cast<std::size_t>(length));
    return utf8;
}

// UTF-8 as it is when it is well-formed (the usual case, no copy through
// UTF-16); else with every ill-formed sequence replaced by U+FFFD.
std::string cleanUtf8(std::string_view body) {
    if (isValidUtf8(body)) return std::string(body);
    return utf16ToUtf8(utf8ToUtf16(body));
}

std::u16string toUtf16(UConverter* converter, std::string_view bytes) {
    std::u16string units(bytes.size() + 1, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const std::int32_t length =
            ucnv_toUChars(converter, units.data(), static_cast<std::int32_t>(units.size()), bytes.data(),
                          static_cast<std::int32_t>(bytes.size()), &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            units.assign(static_cast<std::size_t>(length) + 1, u'\0');
            continue;
        }
        if (U_FAILURE(error)) return {};
        units.resize(static_cast<std::size_t>(length));
        return units;
    }
    return {};
}

// The ICU name for a declared charset. The GBK family is read as code page
// 936, which every page labelled GB2312 really uses; GB18030 is its superset.
const char* icuName(const std::string& charset) {
    if (charset == "gbk" || charset == "gb2312" || charset == "cp936" || charset == "windows-936" ||
        charset == "x-gbk" || charset == "ms936" || charset == "csgb2312" || charset == "euc-cn")
        return codePage936;
    return charset.c_str();
}

// Puts a base character and the combining marks after it into their
// precomposed form where one exists, so "e" + U+0301 becomes the GBK "é".
// Only runs that hold a combining mark are normalised: a character standing
// alone, such as a CJK compatibility ideograph that code page 936 has, keeps
// its own code point (NFC would turn it into its unified twin).
std::u16string precompose(std::u16string_view units) {
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
    if (U_FAILURE(error)) return std::u16string(units);
    const auto length = static_cast<std::int32_t>(units.size());
    std::u16string result;
    result.reserve(units.size());
    std::int32_t runStart = 0;
    std::int32_t characters = 0;  // in the current run
    const auto flush = [&](std::int32_t runEnd) {
        const std::u16string_view run =
            units.substr(static_cast<std::size_t>(runStart), static_cast<std::size_t>(runEnd - runStart));
        if (characters > 1) {
            // Normalisation may lengthen a run, by three times at the very most.
            std::u16string composed(run.size() * 3, u'\0');
            UErrorCode runError = U_ZERO_ERROR;
            const std::int32_t n = unorm2_normalize(nfc, run.data(), static_cast<std::int32_t>(run.size()),
                                                    composed.data(), static_cast<std::int32_t>(composed.size()),
                                                    &runError);
            if (U_SUCCESS(runError)) {
                result.append(composed, 0, static_cast<std::size_t>(n));
                return;
            }
        }
        result.append(run);
    };
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t at = i;
        UChar32 c = 0;
        U16_NEXT(units.data(), i, length, c);
        if (at > runStart && unorm2_hasBoundaryBefore(nfc, c)) {
            flush(at);
            runStart = at;
            characters = 0;
        }
        ++characters;
    }
    flush(length);
    return result;
}

}  // namespace

std::string declaredCharset(std::string_view contentType, std::string_view body) {
    const std::string lower = toLowerAscii(contentType);
    std::string charset = charsetAfter(lower, 0, lower.size());
    return charset.empty() ? metaCharset(body) : charset;
}

std::string decodeToUtf8(std::string_view body, std::string_view charset) {
    // A byte-order mark says more than any label.
    if (body.starts_with(utf8Mark)) return cleanUtf8(body.substr(utf8Mark.size()));
    const std::string name = toLowerAscii(trim(charset));
    if (name.empty() || name == "utf-8" || name == "utf8") return cleanUtf8(body);
    const Converter converter = openConverter(icuName(name));
    if (!converter || ucnv_getType(converter.get()) == UCNV_UTF8) return cleanUtf8(body);
    return utf16ToUtf8(toUtf16(converter.get(), body));
}

std::string encodeGbk(std::string_view utf8) {
    const std::u16string units = precompose(utf8ToUtf16(utf8));
    if (units.empty()) return {};
    const Converter converter = openConverter(codePage936);
    if (!converter) return {};
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setSubstChars(converter.get(), "?", 1, &error);
    // Code page 936 needs at most two bytes for one unit.
    std::string bytes(units.size() * 2, '\0');
    const std::int32_t length =
        ucnv_fromUChars(converter.get(), bytes.data(), static_cast<std::int32_t>(bytes.size()), units.data(),
                        static_cast<std::int32_t>(units.size()), &error);
    if (U_FAILURE(error)) return {};
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

}  // namespace pagiro
