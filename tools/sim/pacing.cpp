/*
 * Implements Pacer's wait: the offset becomes a steady-clock deadline counted from the pacer's
 * creation. It sleeps in slices of at most 100 ms and checks stop between them, so a stop is
 * noticed within about one slice.
 */
#include "pacing.h"

#include <algorithm>
#include <thread>

namespace selkora::sim {

bool Pacer::sleep_until(double seconds_from_start, const std::atomic<bool>& stop) const {
    const auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds_from_start));
    constexpr auto SLICE = std::chrono::milliseconds(100);
    while (!stop) {
        const auto now = std::chrono::steady_clock::now();
        // A deadline already passed returns true at once, without sleeping.
        if (now >= due)
            return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(due - now, SLICE));
    }
    return false;
}

} // namespace selkora::sim
