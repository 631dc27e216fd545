#pragma once
// A printed page comes as a grid of tiles: 7 columns and 6 rows, numbered row
// by row. The program, the stitcher and the sample site all count with these.

namespace pagiro {

inline constexpr int tileRows = 6;
inline constexpr int tileColumns = 7;
inline constexpr int tilesPerPage = tileRows * tileColumns;

}  // namespace pagiro
