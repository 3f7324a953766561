#pragma once
// Replays a raw text log: each recorded packet, followed by the terminator, at the pace the
// log recorded (divided by `speed`).
#include "output.h"

#include <atomic>
#include <string>

namespace selkora::sim {

// Returns the number of packets sent; throws std::runtime_error for an unreadable file.
std::uint64_t replay_raw_log(const std::string& file, Output& output, double speed,
                             const std::string& terminator, const std::atomic<bool>& stop);

} // namespace selkora::sim
