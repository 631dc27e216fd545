#include "web/charset.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "web/gbk_converter.h"

namespace pagiro {
namespace {

constexpr UChar32 replacementCharacter = 0xFFFD;

std::u16string utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    // UTF-8 never needs more UTF-16 units than it has bytes.
    std::u16string units(utf8.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<std::int32_t>(units.size()), &length, utf8.data(),
                         static_cast<std::int32_t>(utf8.size()), replacementCharacter, nullptr, &error);
    if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) return {};
    units.resize(static_cast<std::size_t>(length));
    return units;
}

std::string utf16ToUtf8(std::u16string_view units) {
    if (units.empty()) return {};
    std::string utf8(units.size() * 3, '\0');
    std::int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<std::int32_t>(utf8.size()), &length, units.data(),
                       static_cast<std::int32_t>(units.size()), replacementCharacter, nullptr, &error);
    if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) return {};
    utf8.resize(static_cast<std::size_t>(length));
    return utf8;
}

// Puts a base character and the combining marks after it into their
// precomposed form where one exists. Only runs that hold a combining mark are
// normalised: a character standing alone, such as a CJK compatibility
// ideograph that code page 936 has, keeps its own code point.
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
        const std::u16string_view run = units.substr(static_cast<std::size_t>(runStart),
                                                     static_cast<std::size_t>(runEnd - runStart));
        if (characters > 1) {
            // Normalisation may lengthen a run, by three times at the very most.
            std::u16string composed(run.size() * 3, u'\0');
            UErrorCode runError = U_ZERO_ERROR;
            const std::int32_t n = unorm2_normalize(nfc, run.data(), static_cast<std::int32_t>(run.size()),
                                                    composed.data(), static_cast<std::int32_t>(composed.size()),
                                                    &runError);
            if (U_SUCCESS(runError) || runError == U_STRING_NOT_TERMINATED_WARNING) {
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

Bytes unitsToBytes(std::u16string_view units, bool terminate) {
    Bytes bytes;
    bytes.reserve(units.size() * 2 + 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (terminate) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Units up to the first zero unit; a trailing odd byte is no unit.
std::u16string bytesToUnits(const Bytes& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return units;
}

std::string_view beforeZero(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string_view asChars(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Bytes utf8ToWide(const Bytes& utf8) { return unitsToBytes(utf8ToUtf16(asChars(utf8)), false); }

Bytes utf8ToGbk(const Bytes& utf8) {
    const Text gbk = GbkConverter().fromUtf16(precompose(utf8ToUtf16(asChars(utf8))));
    return bytesFromText(gbk);
}

Bytes textToWide(std::string_view text, CodePage codePage) {
    const std::string_view before = beforeZero(text);
    const std::u16string units =
        codePage == CodePage::utf8 ? utf8ToUtf16(before) : GbkConverter().toUtf16(before);
    return unitsToBytes(units, true);
}

Text wideToText(const Bytes& wide, CodePage codePage) {
    const std::u16string units = bytesToUnits(wide);
    return codePage == CodePage::utf8 ? utf16ToUtf8(units) : GbkConverter().fromUtf16(units);
}

Text utf8TextToGbk(std::string_view text) { return wideToText(textToWide(text), CodePage::gbk); }

std::u16string gbkToUtf16(std::string_view gbk) { return GbkConverter().toUtf16(gbk); }

Text utf16ToGbk(std::u16string_view utf16) { return GbkConverter().fromUtf16(utf16); }

std::string gbkToUtf8(std::string_view gbk) { return utf16ToUtf8(GbkConverter().toUtf16(gbk)); }

}  // namespace pagiro
