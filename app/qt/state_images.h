#pragma once
// taskStateImages: the pictures shown left of a task row's first cell.

#include <array>

#include <QPixmap>

namespace pagiro {

inline constexpr int stateImageSize = 15;

// Index 0 downloading (green arrow down), 1 paused (blue-grey bars), 2 clock
// face, 3 blue-grey cross, 4 finished (green check). Needs a QGuiApplication.
std::array<QPixmap, 5> drawTaskStateImages();

}  // namespace pagiro
