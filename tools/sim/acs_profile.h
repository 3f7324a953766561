#pragma once
#include "profile.h"

namespace selkora::sim {

// An ACS meter of a device file: 4 binary packets a second of plausible spectra, each followed
// by its checksum and pad byte. Options: --device FILE (required); --corrupt-every N spoils the
// checksum of every Nth packet (default 100, 0 for never).
std::unique_ptr<Profile> make_acs_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
