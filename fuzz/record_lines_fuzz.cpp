// The lines of the program's own records, read back: whatever is accepted
// writes out as text that reads back as the same lines.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/record_lines.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = parseRecordLines(text);
    if (!lines) return 0;
    PAGIRO_FUZZ_CHECK(parseRecordLines(formatRecordLines(*lines)) == lines);
    return 0;
}
