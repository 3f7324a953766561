/*
 * Checks the UTC formatting helpers and utc_day_of_month on fractional epoch seconds.
 */
#include "common/utc_time.h"

#include <gtest/gtest.h>

using namespace selkora;

TEST(UtcTime, FormatsRecordTimesTruncatedToMilliseconds) {
    // 2024-03-15 09:30:05 UTC
    const double t = 1710495005.0;
    EXPECT_EQ(format_utc_millis(t + 0.127), "2024/03/15 09:30:05.127");
    // The fraction is truncated, not rounded: .9996 s would round up into the next second, but it
    // prints as .999.
    EXPECT_EQ(format_utc_millis(t + 0.9996), "2024/03/15 09:30:05.999");
    EXPECT_EQ(format_utc_millis(t), "2024/03/15 09:30:05.000");
    // format_utc takes a strftime-style pattern and drops the fraction.
    EXPECT_EQ(format_utc(t + 0.9, "%Y%m%d_%H%M%S"), "20240315_093005");
    EXPECT_EQ(format_utc_millis(0.5), "1970/01/01 00:00:00.500");
}

TEST(UtcTime, DayOfMonthChangesAtUtcMidnight) {
    const double midnight = 1710547200.0; // 2024-03-16 00:00:00 UTC
    EXPECT_EQ(utc_day_of_month(midnight - 0.1), 15);
    EXPECT_EQ(utc_day_of_month(midnight + 0.1), 16);
}
