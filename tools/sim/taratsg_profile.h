#pragma once
#include "profile.h"

namespace selkora::sim {

// A TaraTSG thermosalinograph: "t1= %.4f, c1= %.5f, s= %.4f, sv= %.3f, t2= %.4f" CR LF, once a
// second. --corrupt-every N puts a non-number in lines N, 2N, ... (default 0, never).
std::unique_ptr<Profile> make_taratsg_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
