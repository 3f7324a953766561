#pragma once
#include "profile.h"

namespace selkora::sim {

// An Ontrak ADU module answering the 8-byte reports of its driver: event counters of steady
// flows (--flow LPM[,LPM...], --k-factor K[,K...], --low-flow-after S), four relays that print
// each change on standard error, and analog channels at a steady 1.0 V. Sends nothing unasked.
std::unique_ptr<Profile> make_ontrak_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
