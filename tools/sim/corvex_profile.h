#pragma once
#include "profile.h"

namespace selkora::sim {

// The dual-head Corvex radiometer: text spectrum frames of each configured head (light, every
// fifth dark), optionally one MRDDI4 irradiance frame a second, and the command console
// (stop, start, cal, get, set, list, dump) over its own file system.
std::unique_ptr<Profile> make_corvex_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
