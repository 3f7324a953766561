#pragma once
// The three raw packet kinds of a HydroScat: D (data), T (data with hundredths of a second) and
// H (housekeeping). Each is one line of hexadecimal fields after "*D", "*T" or "*H", ending in a
// checksum: the low 8 bits of the sum of the characters after "*" up to the checksum.
#include "common/value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace hydroscat {

// Every packet carries this many channel slots, whatever the calibration describes.
inline constexpr std::size_t SLOTS = 8;
inline constexpr std::size_t D_LENGTH = 60;
inline constexpr std::size_t T_LENGTH = 62;
inline constexpr std::size_t H_LENGTH = 134;

struct DataPacket {
    char kind = 'D'; // 'D' or 'T'
    double time = 0; // seconds since 1970, with the hundredths of a T packet
    std::array<std::int32_t, SLOTS> snorm{};
    std::array<std::int32_t, SLOTS> gain_status{};
    std::int32_t raw_depth = 0;
    std::int32_t temp_raw = 0;
    std::int32_t error = 0;
    std::int32_t checksum = 0;
};

struct HousekeepingPacket {
    double time = 0;
    std::array<std::int32_t, SLOTS> sig_off{}, ref{}, ref_off{}, back{};
    std::int32_t vsup_a = 0, vsup_b = 0, vback = 0, vaux = 0;
    std::int32_t checksum = 0;
};

using Packet = std::variant<DataPacket, HousekeepingPacket>;

// Hexadecimal text (either letter case) read at a width: the signed ones are the two's-complement
// reading. ValueError when the text holds anything but hexadecimal digits or is empty.
std::int32_t signed8(std::string_view hex);
std::int32_t unsigned8(std::string_view hex);
std::int32_t signed16(std::string_view hex);
std::int32_t unsigned16(std::string_view hex);
std::int32_t signed32(std::string_view hex);
std::uint32_t unsigned32(std::string_view hex);

// The checksum of a packet line (trailing blanks removed): characters 1 to length-3 summed.
std::uint8_t checksum(std::string_view packet);

// The unsigned 32-bit time at characters 2-9 (ValueError when cut short or not hexadecimal).
std::uint32_t extract_time(std::string_view line);
// D or T layout (no checksum test); ValueError for a field cut short or not hexadecimal.
DataPacket extract_from_data_packet(std::string_view line);
HousekeepingPacket extract_from_H_packet(std::string_view line);

// A packet line unpacked and checked: nullopt for a line that is not "*D", "*T" or "*H" followed
// by more; ChecksumError when the checksum field differs; ValueError for a malformed field.
std::optional<Packet> unpack(std::string_view line);

// The packet as its named record, in layout order: D and T give Time, Snorm1..8, GainStatus1..8,
// RawDepth, TempRaw, Error, Checksum (21 values); H gives Time, SigOff/Ref/RefOff/Back per slot,
// VsupA, VsupB, Vback, VAux, Checksum (38 values).
selkora::Map to_record(const Packet& packet);

// `unpack` then `to_record`; `num_channels` does not change the layout (every packet has 8 slots).
std::optional<selkora::Map> extract_from_raw_line(std::string_view line,
                                                  std::size_t num_channels = SLOTS);

} // namespace hydroscat
