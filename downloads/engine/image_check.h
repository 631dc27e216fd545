#pragma once
// Whether a finished body is a whole image the stitcher can read, judged from
// its two ends so a body on disk need not be read again: for PNG, the
// signature, a sane IHDR chunk right after it, and the IEND chunk as the last
// twelve bytes. A full decode is the stitcher's; this catches what a server
// sends instead of a tile (an error page, an empty body) and a tile cut off
// under a Content-Length that matched the cut.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pagiro {

inline constexpr std::size_t pngHeadBytes = 33;  // the signature and the IHDR chunk
inline constexpr std::size_t pngTailBytes = 12;  // the IEND chunk

// What is wrong with a body of size bytes whose first bytes are head (at
// most pngHeadBytes) and whose last bytes are tail (at most pngTailBytes);
// nothing when it is a whole PNG as far as its ends tell.
std::optional<std::string> pngDefect(std::string_view head, std::string_view tail, std::int64_t size);
// The same for a body in memory.
std::optional<std::string> pngDefect(std::string_view body);

}  // namespace pagiro
