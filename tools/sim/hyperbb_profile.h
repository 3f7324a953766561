#pragma once
#include "profile.h"

namespace selkora::sim {

// A HyperBB: silent until "scan" CR LF, then one line per calibration wavelength of a
// temperature file in turn, until control-C. Options: --temperature FILE (required),
// --format legacy|advanced|light (default advanced), --corrupt-every N (default 50, 0 never).
std::unique_ptr<Profile> make_hyperbb_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
