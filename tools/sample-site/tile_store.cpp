/*
 * Paints tiles on demand and caches them. tile either paints afresh or goes through a per-tile
 * once-flag. paint always gets the page's layout through a per-page once-flag, so a page is laid
 * out once in either keeping mode. Each painted tile gets an ETag built from its bytes.
 */
#include "tools/sample-site/tile_store.h"

#include <cstdio>

#include "tools/sample-site/tile_painter.h"

namespace pagiro::site {
namespace {

// FNV-1a: the tag only has to change when the bytes do.
std::uint64_t hashOf(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ULL;
    return hash;
}

}  // namespace

TileStore::TileStore(const Edition& edition, int tileKb, bool keepTiles)
    : edition_(edition),
      tileKb_(tileKb),
      keepTiles_(keepTiles),
      slots_(std::make_unique<Slot[]>(keepTiles ? edition.pageCount() * static_cast<std::size_t>(tilesPerPage) : 0)),
      pages_(std::make_unique<PageSlot[]>(edition.pageCount())) {}

std::shared_ptr<const Tile> TileStore::tile(const PageRef& page, int tile) const {
    if (!keepTiles_) return paint(page, tile);
    // Slots are grouped by page, with slot k of a page holding tile k: tile 42 of page slot 2 is
    // at index 2 * tilesPerPage + 41.
    Slot& slot = slots_[edition_.slotOf(page) * tilesPerPage + static_cast<std::size_t>(tile - 1)];
    // Concurrent first requests for one tile paint it once; the other callers wait and share the
    // same Tile.
    std::call_once(slot.painted, [&] { slot.tile = paint(page, tile); });
    return slot.tile;
}

const PageLayout& TileStore::layoutOf(const PageRef& page) const {
    PageSlot& slot = pages_[edition_.slotOf(page)];
    // The layout stays in its slot for the store's lifetime, so the returned reference stays
    // valid.
    std::call_once(slot.laidOut, [&] {
        slot.layout = layOutPage({edition_.sections()[page.section].code, page.page, edition_.date()}, pageSize(tileKb_));
    });
    return slot.layout;
}

std::shared_ptr<const Tile> TileStore::paint(const PageRef& page, int tile) const {
    const SiteSection& section = edition_.sections()[page.section];
    auto painted = std::make_shared<Tile>();
    painted->png = paintTile({section.code, page.page, tile, static_cast<int>(page.section), edition_.date()},
                             layoutOf(page), tileBox(tile, tileKb_));
    char etag[48];
    // The tag is the 16-digit hex hash and the hex size, quoted: a 40960-byte tile ends in
    // "-a000". An empty PNG still gets a tag, and the longest tag fits the 48-byte buffer.
    std::snprintf(etag, sizeof etag, "\"%016llx-%zx\"", static_cast<unsigned long long>(hashOf(painted->png)),
                  painted->png.size());
    painted->etag = etag;
    return painted;
}

}  // namespace pagiro::site
