#pragma once
// What a sample site serves and how it misbehaves on purpose. The command line
// of pagiro-sample-site fills the same record.

#include <set>
#include <string>
#include <vector>

#include "tools/sample-site/edition.h"
#include "tools/sample-site/fault_shares.h"

namespace pagiro::site {

inline constexpr int defaultPort = 8377;

struct SiteOptions {
    int port = 0;  // 0: an ephemeral port (the tool itself defaults to defaultPort)
    int sections = 6;
    // Per section, the last one repeating. The default gives one section of 12
    // pages, so pages 9 and 10 (one and two digits) are both there.
    std::vector<PageRange> pages = {{1, 12}, {1, 8}, {1, 8}, {1, 4}, {1, 4}, {1, 4}};
    // Sections after the regular ones whose names collide with each other or
    // with a regular one, or are hostile as folder names (see Edition).
    bool hostileNames = false;
    std::string date = std::string(editionDate);  // another date serves another edition, with other tiles
    int tileKb = 40;  // approximate size of a full tile; the last column and row are smaller
    // Painted tiles are kept (memory: tiles served so far times their size);
    // false paints on every request instead (about 10 ms of CPU per 40 KB tile).
    bool keepTiles = true;
    int threads = 32;  // requests served at once; a kept-alive connection holds one
    bool logRequests = true;

    // Slow and hostile answers.
    int latencyMs = 0;       // every response waits this long before its first byte
    int dripViewerMs = 0;    // the viewer page and the section script come one byte per this many ms
    int hugePageMb = 0;      // page documents padded to this many MiB (0: as they are)
    std::string redirectTilesTo;  // an origin ("http://host:port"): tiles answer 302 to the same path there

    // Lists of names; each entry may hold the wildcards * and ? (as in a shell),
    // so "*_05" names tile 5 of every page. Which tile fails never depends on
    // timing or chance.
    std::set<std::string> faultNoMarker;  // page codes ("A003") whose document lacks the tile prefix
    std::set<std::string> faultNoMarkerOnce;  // page codes whose document lacks it the first time only
    std::set<std::string> fault404;       // tile names ("A001_05") that answer 404
    std::set<std::string> faultDropOnce;  // tile names whose first answer breaks off mid-body
    std::set<std::string> endlessTiles;   // tile names whose answer never ends and announces no length
    std::set<std::string> slowTiles;      // tile names whose body takes slowTileMs to arrive, every time
    bool faultIgnoreRange = false;        // tiles always come whole, with 200
    // Faults on a share of all tiles, chosen by a hash of each tile's name.
    FaultShares faultShares;
    int slowTileMs = 2000;  // how long a slow tile's body takes
};

}  // namespace pagiro::site
