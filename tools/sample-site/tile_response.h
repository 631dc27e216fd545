#pragma once
// How one tile request is answered: whole (200), a single byte range (206),
// an unsatisfiable range (416), or a body that breaks off halfway.

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>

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

struct TileAnswerRules {
    bool ignoreRange = false;
    bool breakOff = false;     // send the headers for the full answer, then half the body, then close
    std::string lastModified;  // HTTP date, also accepted as an If-Range validator
};

void answerTile(const httplib::Request& request, httplib::Response& response, std::shared_ptr<const Tile> tile,
                const TileAnswerRules& rules);

}  // namespace pagiro::site
