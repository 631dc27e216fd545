// A section folder's edition record, read back.

#include <cstddef>
#include <cstdint>

#include "batch/edition_record.h"
#include "fuzz/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    fuzz::checkRoundTrip(data, size, parseEditionRecord, formatEditionRecord);
    return 0;
}
