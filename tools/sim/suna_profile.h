#pragma once
#include "profile.h"

namespace selkora::sim {

// SUNA nitrate sensors streaming full ASCII frames: light frames with a dark one now and then.
std::unique_ptr<Profile> make_sunav2_profile(ProfileOptions& options, const Settings& settings);
std::unique_ptr<Profile> make_sunav1_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
