// Origins parsed and compared, and redirect hops judged against the site: an
// address is on the site only when its own origin is the site's, and an
// origin's text parses back to itself.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "web/origin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    static const Origin site = *parseOrigin("http://127.0.0.1:8377");
    FuzzedDataProvider input(data, size);
    const std::string configured = input.ConsumeRandomLengthString(256);
    const std::string hop = input.ConsumeRemainingBytesAsString();

    if (const std::optional<Origin> origin = parseOrigin(configured)) {
        PAGIRO_FUZZ_CHECK(origin->scheme == "http" || origin->scheme == "https");
        PAGIRO_FUZZ_CHECK(!origin->host.empty() && origin->port > 0 && origin->port <= 65535);
        PAGIRO_FUZZ_CHECK(parseOrigin(origin->text()) == origin);
    }
    const std::optional<Origin> hopOrigin = parseOrigin(hop);
    PAGIRO_FUZZ_CHECK(isOnOrigin(site, hop) == (hopOrigin == site));
    return 0;
}
