/*
 * Keeps the once-a-minute status lines on a fixed grid of times after the start.
 */
#include "minute_status.h"

#include <cmath>

namespace selkora::logger {

bool MinuteStatus::due(double now) {
    if (now < next_)
        return false;
    // With next_ at 60 and now at 185: floor(125/60) + 1 = 3, so next_ moves to 240 and only one
    // line is due.
    next_ += INTERVAL_SECONDS * (std::floor((now - next_) / INTERVAL_SECONDS) + 1);
    return true;
}

} // namespace selkora::logger
