#pragma once
// The Content-Range of a 206 or 416 answer: "bytes START-END/TOTAL" or
// "bytes */TOTAL".

#include <cstdint>
#include <string_view>

namespace pagiro {

struct ContentRange {
    std::int64_t start = -1;  // -1: "*" or not given
    std::int64_t end = -1;    // the last byte's position
    std::int64_t total = -1;  // -1: "*" or not given
};

ContentRange parseContentRange(std::string_view text);

}  // namespace pagiro
