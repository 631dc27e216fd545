// The lines of the program's own records, read back.

#include <cstddef>
#include <cstdint>

#include "base/record_lines.h"
#include "fuzz/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    fuzz::checkRoundTrip(data, size, [](std::string_view text) { return parseRecordLines(text); }, formatRecordLines);
    return 0;
}
