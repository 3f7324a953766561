#pragma once
// Packets as a meter sends them, for the simulator, the tests and the benchmarks.
#include "codecs/acs/acs.h"

#include <string>

namespace acs {

// The packet of `raw` (its serial text read back into the 32-bit field), then its checksum and
// a 0x00 pad byte.
std::string encode_packet(const RawFrameContainer& raw);

} // namespace acs
