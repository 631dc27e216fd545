// The size column and the time columns: unit thresholds, rounding, wrapping.

#include <gtest/gtest.h>

#include "downloads/engine_events.h"
#include "downloads/progress.h"

namespace pagiro {
namespace {

TEST(FormatSize, KeepsTheLowerUnitUpToAndIncluding1024OfIt) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {1536, "1KB"},
        {1048576, "1024KB"},
        {1048576 + 1023, "1024KB"},
        {1048576 + 1024, "1.0MB"},
        {1048576 * 1.5, "1.5MB"},
        {1048576 * 1.25, "1.3MB"},   // half away from zero
        {1048576 * 1.24, "1.2MB"},
        {1073741824, "1024.0MB"},
        {1073741824.0 + 1048575, "1025.0MB"},  // still MB, rounded after the unit is chosen
        {1073741824.0 + 1048576, "1.0GB"},
        {1073741824.0 * 2.75, "2.8GB"},
        {1073741824.0 * 5000, "5000.0GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatHms, TwoDigitsEachWithHoursWrappingAt60) {
    const struct {
        int seconds;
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
    };
    for (const auto& c : cases) EXPECT_EQ(formatHms(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace pagiro
