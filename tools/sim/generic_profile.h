#pragma once
#include "profile.h"

namespace selkora::sim {

// Comma-separated lines "count,temperature,conductivity,pressure,status" ending in CR LF,
// matching the demo configuration. --corrupt-every N makes every Nth line unreadable.
std::unique_ptr<Profile> make_generic_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
