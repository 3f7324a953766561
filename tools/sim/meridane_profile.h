#pragma once
#include "profile.h"

namespace selkora::sim {

// A radiometer of Meridane definition files (.cal, .tdf or .sip archives, --cal repeated):
// packet k is one frame of the k-th definition in registration order, cyclically, with seeded
// raw values that calibrate to finite, plausible values. --corrupt-every N spoils the checksum of
// every Nth fixed-length frame that has one (default 0, never). Default rate: the first
// definition's RATE, else 4 Hz.
std::unique_ptr<Profile> make_meridane_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
