#pragma once
#include "profile.h"

namespace selkora::sim {

// A DATAQ DI-1100: echoes each command and CR but "start", then sends one line per scan of the
// "slist" channels' voltages ("%.4f", comma-separated, CR) until "stop". --corrupt-every N puts
// a non-number in lines N, 2N, ... (default 0, never).
std::unique_ptr<Profile> make_dataq_profile(ProfileOptions& options, const Settings& settings);

} // namespace selkora::sim
