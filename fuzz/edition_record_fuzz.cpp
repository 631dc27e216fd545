// A section folder's edition record, read back: a record accepted writes out
// as text that reads back as the same record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "batch/edition_record.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = parseEditionRecord(text);
    if (!record) return 0;
    PAGIRO_FUZZ_CHECK(parseEditionRecord(formatEditionRecord(*record)) == record);
    return 0;
}
