#pragma once
// The text of pagiro-get's progress line on a terminal, from numbers alone:
//
//   要闻 第 3 页  页面 12/40  已保存 504  失败 2  1.2MB  85 KB/s  剩余 00:00:42
//
// It always fits the terminal's width on one row (a line that wrapped could
// not be redrawn in place): the section's name is cut first, the numbers only
// when even they do not fit. Widths are the terminal's: a CJK character takes
// two columns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pagiro {

struct ProgressNumbers {
    std::string section;  // the section being queued; empty when none is
    int page = 0;         // its page being queued; 0 before its first
    std::size_t pagesDone = 0;
    std::size_t pagesAsked = 0;
    std::size_t filesSaved = 0;
    std::size_t filesFailed = 0;
    std::int64_t bytes = 0;  // received in this run
    std::int64_t bytesPerSecond = 0;
    std::int64_t secondsLeft = 0;  // 0 while it cannot be told
};

// At most columns - 1 columns wide: a terminal may wrap a line that reaches
// its last column.
std::string progressLine(const ProgressNumbers& numbers, std::size_t columns);

// How many terminal columns the UTF-8 text takes.
std::size_t displayWidth(std::string_view text);

}  // namespace pagiro
