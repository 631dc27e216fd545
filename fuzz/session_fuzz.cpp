// The window's session file, read back.

#include <cstddef>
#include <cstdint>

#include "app/session.h"
#include "fuzz/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    fuzz::checkRoundTrip(data, size, parseSession, formatSession);
    return 0;
}
