#pragma once
// How one tile request is answered: whole (200), a single byte range (206),
// an unsatisfiable range (416); a body that breaks off or resets, or one that
// comes slowly.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "tools/sample-site/stop_signal.h"
#include "tools/sample-site/tile_store.h"

namespace pagiro::site {

struct ByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;
};

enum class RangeAnswer { whole, part, unsatisfiable };

struct RangePlan {
    RangeAnswer answer = RangeAnswer::whole;
    ByteRange range;  // for part
};

// One range as the library parsed it (-1 for a missing end). Several ranges,
// or one that makes no sense, are ignored: the whole file is a valid answer.
RangePlan planRange(const httplib::Ranges& ranges, std::size_t size);

// Where the body stops short: the headers announce the full answer, then
// half of it comes and the connection closes (breakOff), or a quarter and the
// connection is reset.
enum class Cut { none, breakOff, reset };

struct TileAnswerRules {
    bool ignoreRange = false;
    Cut cut = Cut::none;
    std::chrono::milliseconds slow{0};  // the body comes in pieces spread over this long
    std::string lastModified;           // HTTP date, also accepted as an If-Range validator
};

void answerTile(const httplib::Request& request, httplib::Response& response, std::shared_ptr<const Tile> tile,
                const TileAnswerRules& rules, const StopSignal& stop);

}  // namespace pagiro::site
