#pragma once
// Runs one profile on an output: its stream at its rate, its answers to what the driver writes,
// and the sends it scheduled, until `stop` is set.
#include "output.h"
#include "profile.h"

#include <atomic>

namespace selkora::sim {

// Returns the number of stream packets sent.
std::uint64_t simulate(Profile& profile, Output& output, const Settings& settings,
                       const std::atomic<bool>& stop);

} // namespace selkora::sim
