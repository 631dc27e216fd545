#include "web/gbk_converter.h"

#include <unicode/ucnv.h>

namespace pagiro {

void GbkConverter::Close::operator()(UConverter* converter) const { ucnv_close(converter); }

GbkConverter::GbkConverter() {
    UErrorCode error = U_ZERO_ERROR;
    // windows-936-2000 is byte-exact with Windows code page 936: 0x80 is the
    // euro sign and "?" stands for what the code page lacks.
    converter_.reset(ucnv_open("windows-936-2000", &error));
    if (U_FAILURE(error)) {
        converter_.reset();
        return;
    }
    ucnv_setSubstChars(converter_.get(), "?", 1, &error);
}

GbkConverter::~GbkConverter() = default;
GbkConverter::GbkConverter(GbkConverter&&) noexcept = default;
GbkConverter& GbkConverter::operator=(GbkConverter&&) noexcept = default;

std::u16string GbkConverter::toUtf16(std::string_view gbk, std::vector<std::int32_t>* byteOffsets) {
    if (byteOffsets) byteOffsets->clear();
    if (!converter_ || gbk.empty()) {
        if (byteOffsets) byteOffsets->push_back(static_cast<std::int32_t>(gbk.size()));
        return {};
    }
    ucnv_resetToUnicode(converter_.get());
    // One byte never gives more than one unit, so this capacity always suffices.
    std::u16string units(gbk.size(), u'\0');
    if (byteOffsets) byteOffsets->assign(gbk.size() + 1, 0);
    UChar* target = units.data();
    const char* source = gbk.data();
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(converter_.get(), &target, units.data() + units.size(), &source, gbk.data() + gbk.size(),
                   byteOffsets ? byteOffsets->data() : nullptr, true, &error);
    if (U_FAILURE(error)) {
        if (byteOffsets) byteOffsets->assign(1, 0);
        return {};
    }
    const std::size_t count = static_cast<std::size_t>(target - units.data());
    units.resize(count);
    if (byteOffsets) {
        byteOffsets->resize(count + 1);
        // ICU may leave -1 where it cannot tell; such a unit belongs to the
        // character before it.
        for (std::size_t k = 0; k < count; ++k) {
            if ((*byteOffsets)[k] < 0) (*byteOffsets)[k] = k > 0 ? (*byteOffsets)[k - 1] : 0;
        }
        (*byteOffsets)[count] = static_cast<std::int32_t>(gbk.size());
    }
    return units;
}

Text GbkConverter::fromUtf16(std::u16string_view utf16) {
    if (!converter_ || utf16.empty()) return {};
    ucnv_resetFromUnicode(converter_.get());
    // Code page 936 needs at most two bytes for one unit.
    Text bytes(utf16.size() * 2, '\0');
    UErrorCode error = U_ZERO_ERROR;
    const std::int32_t length =
        ucnv_fromUChars(converter_.get(), bytes.data(), static_cast<std::int32_t>(bytes.size()),
                        utf16.data(), static_cast<std::int32_t>(utf16.size()), &error);
    if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) return {};
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

}  // namespace pagiro
