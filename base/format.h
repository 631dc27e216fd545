#pragma once
// Sizes, rates and times as the task list shows them, and the amounts
// pagiro-get reports.

#include <cstdint>
#include <string>

namespace pagiro {

// "0B", "1023B", "1KB" (up to and including 1024KB), "1.0MB" (up to and
// including 1024.0MB), "1.0GB": whole below the MB, one decimal rounded half
// away from zero above.
std::string formatSize(std::int64_t bytes);
// "HH:MM:SS", each field two digits, the hours wrapping at 60; "--:--:--" for
// 0 and below.
std::string formatHms(std::int64_t seconds);
// "37.50%": done * 100 / total rounded half away from zero to two decimals; an
// empty text while total is 0.
std::string formatPercent(std::int64_t done, std::int64_t total);
// "2 KB": bytes per second / 1024 rounded half away from zero.
std::string formatSpeed(std::int64_t bytesPerSecond);

// pagiro-get's one style for amounts of bytes: "0 B", "1023 B", "156 KB"
// (whole), "1.4 MB", "2.0 GB", "1.5 TB" (one decimal), each rounded half
// away from zero; a unit is left once the rounded number would reach 1024 of
// it ("1023 KB", then "1.0 MB"). Below zero counts as zero.
std::string formatAmount(std::int64_t bytes);
// The same with "/s": "78 KB/s", "1.4 MB/s".
std::string formatRate(std::int64_t bytesPerSecond);

}  // namespace pagiro
