#pragma once
// The one owner of an ICU converter for code page 936. Reuse one instance for
// many small conversions; opening a converter costs more than converting a field.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "web/text.h"

struct UConverter;

namespace pagiro {

class GbkConverter {
public:
    GbkConverter();
    ~GbkConverter();
    GbkConverter(GbkConverter&&) noexcept;
    GbkConverter& operator=(GbkConverter&&) noexcept;

    // Invalid byte sequences become U+FFFD. With byteOffsets, entry k is the
    // 0-based byte offset in gbk of the character that gave unit k, and one
    // more entry holds gbk.size().
    std::u16string toUtf16(std::string_view gbk, std::vector<std::int32_t>* byteOffsets = nullptr);
    // Characters that code page 936 lacks, and unpaired surrogates, become "?".
    Text fromUtf16(std::u16string_view utf16);

private:
    struct Close {
        void operator()(UConverter* converter) const;
    };
    std::unique_ptr<UConverter, Close> converter_;
};

}  // namespace pagiro
