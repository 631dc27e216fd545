// Content-Range of a 206 or 416 answer: a span is whole numbers in order, or
// none at all.

#include <cstddef>
#include <cstdint>

#include "downloads/engine/content_range.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    const ContentRange range = parseContentRange({reinterpret_cast<const char*>(data), size});
    PAGIRO_FUZZ_CHECK((range.start < 0) == (range.end < 0));
    PAGIRO_FUZZ_CHECK(range.start < 0 || range.start <= range.end);
    PAGIRO_FUZZ_CHECK(range.start >= -1 && range.end >= -1 && range.total >= -1);
    return 0;
}
