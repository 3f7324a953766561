#pragma once
#include "profile.h"

namespace selkora::sim {

// An Apogee quantum sensor on Modbus RTU: answers read-holding-registers requests to its
// address for registers 0 to 41 (beyond: exception 02); reply k carries the PAR float
// 1000 + 800 sin(k/50) in registers 0 and 1. Options: --address N (default 1); --corrupt-every
// N spoils the CRC of replies N, 2N, ... (default 0, never); --count N answers N requests.
std::unique_ptr<Profile> make_apogee_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
