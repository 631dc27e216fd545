// gstart and gend -> the section's pages: whole trailing numbers, first <= last,
// page 1 at least, at most maxPagesPerSection pages.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "batch/page_plan.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    FuzzedDataProvider input(data, size);
    Section section;
    section.start = input.ConsumeRandomLengthString(64);
    section.end = input.ConsumeRemainingBytesAsString();
    const std::optional<PageRange> range = pageRange(section);
    if (!range) return 0;
    PAGIRO_FUZZ_CHECK(range->first >= 1 && range->first <= range->last);
    PAGIRO_FUZZ_CHECK(range->last - range->first < maxPagesPerSection);
    return 0;
}
