#pragma once
#include "profile.h"

namespace selkora::sim {

// A HydroScat for a calibration file: echoes each command line, keeps the clock DATE sets
// (UTC), streams D packets (every 10th a T packet) and one H packet a second between START and
// STOP. Options: --cal FILE (required); --corrupt-every N spoils the checksum of every Nth packet
// of any kind (default 0, never).
std::unique_ptr<Profile> make_hydroscat_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
