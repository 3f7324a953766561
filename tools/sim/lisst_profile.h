#pragma once
#include "profile.h"

namespace selkora::sim {

// A LISST-100X: silent until polled; answers each "GX" with a block and its prompt.
std::unique_ptr<Profile> make_lisst_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
