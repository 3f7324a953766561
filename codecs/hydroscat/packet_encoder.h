#pragma once
// Packets as a HydroScat writes them (upper-case hexadecimal, checksum, CR LF), for the simulator,
// benchmarks and fuzzing seeds.
#include "codecs/hydroscat/packet.h"

#include <string>

namespace hydroscat {

// A D or T packet (by `kind`); a T packet carries the hundredths of `time`.
std::string encode_data_packet(const DataPacket& packet);
std::string encode_h_packet(const HousekeepingPacket& packet);

} // namespace hydroscat
