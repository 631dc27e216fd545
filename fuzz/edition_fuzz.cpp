// The viewer page -> the edition, and the section script's address built from
// it: whatever the page holds, that address stays on the site.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/edition_parser.h"
#include "fuzz/fuzz_check.h"
#include "web/origin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    static const Origin site = *parseOrigin("http://127.0.0.1:8377");
    const std::optional<Edition> edition = parseEdition({reinterpret_cast<const char*>(data), size});
    if (!edition) return 0;
    PAGIRO_FUZZ_CHECK(!edition->publication.empty() && !edition->date.empty());
    const std::optional<Origin> target = parseOrigin(sectionScriptAddress(site, *edition));
    PAGIRO_FUZZ_CHECK(!target || *target == site);
    return 0;
}
