// The size column and the time, progress and speed columns: unit thresholds,
// rounding, wrapping.

#include "base/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pagiro {
namespace {

constexpr std::int64_t mib = 1048576;
constexpr std::int64_t gib = 1073741824;
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

TEST(FormatSize, KeepsTheLowerUnitUpToAndIncluding1024OfIt) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {1536, "1KB"},
        {mib, "1024KB"},
        {mib + 1023, "1024KB"},
        {mib + 1024, "1.0MB"},
        {mib * 3 / 2, "1.5MB"},
        {mib * 5 / 4, "1.3MB"},  // half away from zero
        {mib * 5 / 4 - 1, "1.2MB"},
        {1300234, "1.2MB"},
        {gib, "1024.0MB"},
        {gib + mib - 1, "1025.0MB"},  // still MB, rounded after the unit is chosen
        {gib + mib, "1.0GB"},
        {gib * 11 / 4, "2.8GB"},
        {gib * 5000, "5000.0GB"},
        {largest, "8589934592.0GB"},  // no overflow on the way
    };
    for (const auto& c : cases) EXPECT_EQ(formatSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatHms, TwoDigitsEachWithHoursWrappingAt60) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "--:--:--"},
        {-1, "--:--:--"},  // a file that grew past its announced size
        {-86400, "--:--:--"},
        {5, "00:00:05"},
        {59, "00:00:59"},
        {60, "00:01:00"},
        {3725, "01:02:05"},
        {60 * 3600 - 1, "59:59:59"},
        {60 * 3600, "00:00:00"},
        {61 * 3600, "01:00:00"},
        {largest, "15:30:07"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatHms(c.seconds), c.text) << c.seconds;
}

TEST(FormatPercent, TwoDecimalsHalfAwayFromZeroAndNothingWithoutATotal) {
    const struct {
        std::int64_t done;
        std::int64_t total;
        const char* text;
    } cases[] = {
        {1536, 4096, "37.50%"},
        {0, 4096, "0.00%"},
        {1, 3, "33.33%"},
        {2, 3, "66.67%"},
        {1, 20000, "0.01%"},  // exactly half a hundredth: away from zero
        {1, 20001, "0.00%"},
        {4095, 4096, "99.98%"},
        {4096, 4096, "100.00%"},
        {6144, 4096, "150.00%"},
        {largest, largest, "100.00%"},
        {largest / 2, largest, "50.00%"},
        {5, 0, ""},
        {5, -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatPercent(c.done, c.total), c.text) << c.done << "/" << c.total;
}

TEST(FormatSpeed, WholeKilobytesHalfAwayFromZero) {
    const struct {
        std::int64_t bytesPerSecond;
        const char* text;
    } cases[] = {
        {2048, "2 KB"},
        {512, "1 KB"},
        {511, "0 KB"},
        {0, "0 KB"},
        {1535, "1 KB"},
        {1536, "2 KB"},
        {10 * 1024 * 1024, "10240 KB"},
        {largest, "9007199254740992 KB"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatSpeed(c.bytesPerSecond), c.text) << c.bytesPerSecond;
}

// pagiro-get's sizes and speeds share one style and climb to the next unit
// before a number reaches 1024 of its own.
TEST(FormatAmount, OneStyleForSizesAndSpeedsThatClimbUnits) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {-5, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1535, "1 KB"},
        {1536, "2 KB"},  // half away from zero
        {159744, "156 KB"},
        {1023 * 1024 + 511, "1023 KB"},
        {1023 * 1024 + 512, "1.0 MB"},  // 1024 KB once rounded: the next unit
        {1416 * 1024, "1.4 MB"},
        {mib * 5 / 4, "1.3 MB"},
        {1023 * mib + mib / 2, "1023.5 MB"},
        {gib - mib / 20, "1.0 GB"},  // 1023.95 MB would show as 1024.0 MB
        {gib * 11 / 4, "2.8 GB"},
        {gib * 1024 * 3 / 2, "1.5 TB"},
        {largest, "8.0 EB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatAmount(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(formatRate(c.bytes), std::string(c.text) + "/s") << c.bytes;
    }
}

}  // namespace
}  // namespace pagiro
