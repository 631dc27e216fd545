#pragma once
// The columns of the task list, counted from 0.

namespace pagiro::taskColumn {

inline constexpr int fileName = 0;   // "文件名"
inline constexpr int size = 1;       // "大小"
inline constexpr int progress = 2;   // "进度"
inline constexpr int speed = 3;      // "速度"
inline constexpr int remaining = 4;  // "剩余时间"
inline constexpr int elapsed = 5;    // "已用时间"

}  // namespace pagiro::taskColumn
