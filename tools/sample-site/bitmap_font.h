#pragma once
// A 5 x 7 bitmap font for the labels drawn on the tiles: digits, capital
// letters, "-", "#" and the space. Anything else draws as "?".

#include <array>
#include <cstdint>

namespace pagiro::site {

inline constexpr int glyphWidth = 5;
inline constexpr int glyphHeight = 7;

// One entry per row, top first; bit 4 is the leftmost column.
using Glyph = std::array<std::uint8_t, glyphHeight>;

const Glyph& glyphFor(char c);

}  // namespace pagiro::site
