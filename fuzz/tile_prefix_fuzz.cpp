// A page document -> the tile prefix, and the 42 tile addresses built from
// it: a plain path on the site, and every tile on the site.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "batch/page_plan.h"
#include "fuzz/fuzz_check.h"
#include "web/origin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    static const Origin site = *parseOrigin("http://127.0.0.1:8377");
    const std::optional<std::string> prefix = parseTilePrefix({reinterpret_cast<const char*>(data), size});
    if (!prefix) return 0;
    PAGIRO_FUZZ_CHECK(prefix->starts_with('/') && !prefix->starts_with("//"));
    for (const unsigned char c : *prefix) PAGIRO_FUZZ_CHECK(c >= 0x20 && c != 0x7F && c != '\\');
    const std::vector<TileRequest> tiles = tileRequests(site, *prefix);
    PAGIRO_FUZZ_CHECK(tiles.size() == static_cast<std::size_t>(tilesPerPage));
    for (const TileRequest& tile : tiles) {
        const std::optional<Origin> origin = parseOrigin(tile.url);
        PAGIRO_FUZZ_CHECK(!origin || *origin == site);
    }
    return 0;
}
