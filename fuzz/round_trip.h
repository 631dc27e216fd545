#pragma once
// The check of the readers of the program's own files: whatever a reader
// accepts, its writer writes out (it may not refuse it) as text that reads
// back the same.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"

namespace pagiro::fuzz {

template <class Parse, class Format>
void checkRoundTrip(const std::uint8_t* data, std::size_t size, Parse parse, Format format) {
    const auto parsed = parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return;
    const std::optional<std::string> text = format(*parsed);
    PAGIRO_FUZZ_CHECK(text.has_value());
    PAGIRO_FUZZ_CHECK(parse(*text) == parsed);
}

}  // namespace pagiro::fuzz
