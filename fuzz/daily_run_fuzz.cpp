// The daily run's last outcome, read back from the user's state folder.

#include <cstddef>
#include <cstdint>

#include "app/daily_status.h"
#include "fuzz/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    fuzz::checkRoundTrip(data, size, parseLastDailyRun, formatLastDailyRun);
    return 0;
}
