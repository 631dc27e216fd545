// A section folder's entry in the catalogue, read back from the archive
// database: its three lines (pages, section PDF pages, edition PDF pages)
// separated by newlines in the input. Whatever the reader takes is what the
// writer writes back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/catalogue_row.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    CatalogueLines lines;
    for (std::string* line : {&lines.pages, &lines.sectionPdf, &lines.editionPdf}) {
        const std::size_t end = std::min(input.find('\n'), input.size());
        *line = std::string(input.substr(0, end));
        input.remove_prefix(end == input.size() ? end : end + 1);
    }
    SavedSection section;
    if (!readCatalogueLines(lines, section)) return 0;
    PAGIRO_FUZZ_CHECK(section.pages.size() <= maxCataloguePages);
    const CatalogueLines written = catalogueLinesOf(section);
    PAGIRO_FUZZ_CHECK(written.pages == lines.pages);
    PAGIRO_FUZZ_CHECK(written.sectionPdf == lines.sectionPdf);
    PAGIRO_FUZZ_CHECK(written.editionPdf == lines.editionPdf);
    return 0;
}
