/*
 * Converts between the converter's byte text and QString through UTF-16. Text passes through the
 * member converter_ into char16_t units that QString takes directly, and comes back from QString's
 * own UTF-16 buffer. Empty input returns empty without touching the converter.
 */
#include "app/qt/text_codec.h"

namespace pagiro {

QString TextCodec::toQString(std::string_view text) {
    if (text.empty()) return {};
    const std::u16string units = converter_.toUtf16(text);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

Text TextCodec::fromQString(const QString& text) {
    if (text.isEmpty()) return {};
    return converter_.fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                    static_cast<std::size_t>(text.size())));
}

}  // namespace pagiro
