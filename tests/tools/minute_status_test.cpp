// Off a terminal the logger prints its status once a minute: on the minutes after its start,
// never in bursts.
#include "tools/logger/minute_status.h"

#include <gtest/gtest.h>

using selkora::logger::MinuteStatus;

TEST(MinuteStatus, IsDueOnceAMinuteOnTheMinutesAfterTheStart) {
    MinuteStatus status(1000);
    const std::pair<double, bool> calls[] = {
        {1000, false},   {1059.9, false}, {1060, true},   {1060.25, false},
        {1119.9, false}, {1120.1, true},  {1180.2, true}, // a late refresh does not shift the next
        {1239.9, false}, {1500, true},                    // a long pause: one line, not four
        {1539.9, false}, {1540, true},
    };
    for (const auto& [now, due] : calls)
        EXPECT_EQ(status.due(now), due) << now;
}
