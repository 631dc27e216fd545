#pragma once
// The text of pagiro-get's progress line on a terminal, from numbers alone:
//
//   要闻 第 3 页  文件 504/1720 (29.30%)  失败 2  文字 12/40  1.2 MB  85 KB/s  剩余 00:00:42
//
// It always fits the terminal's width on one row (a line that wrapped could
// not be redrawn in place): the section's name is cut first, then the page,
// the numbers only when even they do not fit. Widths are the terminal's: a
// CJK character takes two columns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pagiro {

struct ProgressNumbers {
    std::string section;  // of the page whose tiles are downloading; empty when none are
    int page = 0;         // that page; 0 when not known
    std::size_t filesDone = 0;  // on disk, saved now or before
    std::size_t filesAsked = 0;
    std::size_t filesFailed = 0;
    // The texts, counted on their own ("文字 12/40"); none asked: not shown.
    std::size_t textsDone = 0;
    std::size_t textsAsked = 0;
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
