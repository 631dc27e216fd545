#pragma once
// The tiles of the whole edition, each painted the first time it is asked for
// and, by default, kept from then on: start-up stays instant, and a tile costs
// its painting once however often it is served. Without keeping, every request
// paints (about 15 ms for 40 KB) and only each page's layout is kept, set the
// first time one of its tiles is asked for (about 100 KB a page, 2 MB for the
// largest tiles). Safe to use from many threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sample-site/edition.h"
#include "tools/sample-site/text_layout.h"

namespace pagiro::site {

struct Tile {
    std::vector<std::uint8_t> png;  // empty when painting failed
    std::string etag;               // quoted, from a hash of the bytes
};

class TileStore {
public:
    TileStore(const Edition& edition, int tileKb, bool keepTiles = true);
    TileStore(const TileStore&) = delete;
    TileStore& operator=(const TileStore&) = delete;

    // tile is 1 to 42 and page one of the edition's.
    std::shared_ptr<const Tile> tile(const PageRef& page, int tile) const;

private:
    struct Slot {
        std::once_flag painted;
        std::shared_ptr<const Tile> tile;
    };
    struct PageSlot {
        std::once_flag laidOut;
        PageLayout layout;
    };
    std::shared_ptr<const Tile> paint(const PageRef& page, int tile) const;
    const PageLayout& layoutOf(const PageRef& page) const;

    const Edition& edition_;
    const int tileKb_;
    const bool keepTiles_;
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<PageSlot[]> pages_;
};

}  // namespace pagiro::site
