// The section script -> sections. Each value the pattern gives stays on its
// line, and every page address built from a section stays on the site.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "batch/page_plan.h"
#include "catalogue/section_parser.h"
#include "fuzz/fuzz_check.h"
#include "web/origin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    static const Origin site = *parseOrigin("http://127.0.0.1:8377");
    static const Edition edition{"tsn", "20261212"};
    for (const Section& section : parseSections({reinterpret_cast<const char*>(data), size})) {
        for (const std::string* value : {&section.grpi, &section.code, &section.name, &section.start, &section.end,
                                         &section.target, &section.main}) {
            PAGIRO_FUZZ_CHECK(!value->empty() && value->find('\n') == std::string::npos);
        }
        if (const std::optional<PageRange> range = pageRange(section)) {
            const std::optional<Origin> page = parseOrigin(pageAddress(site, edition, section, range->first));
            PAGIRO_FUZZ_CHECK(!page || *page == site);
        }
    }
    return 0;
}
