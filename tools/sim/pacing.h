#pragma once
#include <atomic>
#include <chrono>

namespace selkora::sim {

// Sleeps until moments measured from its own creation, waking early when asked to stop.
class Pacer {
public:
    // False when `stop` was set before the moment came.
    bool sleep_until(double seconds_from_start, const std::atomic<bool>& stop) const;

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace selkora::sim
