#pragma once
#include "profile.h"

namespace selkora::sim {

// An NMEA 0183 receiver on a moving ship: GGA, RMC, VTG, HDT, ZDA, GSA in turn (talker GP,
// CR LF, 6 a second). --bad-checksum-every N gives sentences N, 2N, ... a wrong checksum
// (default 50, 0 never).
std::unique_ptr<Profile> make_nmea_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
