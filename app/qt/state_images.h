#pragma once
// The pictures shown left of a task row's first cell, one per TaskState.

#include <array>

#include <QPixmap>

#include "downloads/task_list.h"

namespace pagiro {

inline constexpr int stateImageSize = 15;

class TaskStateImages {
public:
    // Draws them; needs a QGuiApplication.
    TaskStateImages();

    // running: green arrow down; paused: blue-grey bars; waiting: clock face;
    // finished: green check; failed: red cross.
    const QPixmap& operator[](TaskState state) const { return images_[static_cast<std::size_t>(state)]; }

private:
    std::array<QPixmap, 5> images_;  // in TaskState's order
};

}  // namespace pagiro
