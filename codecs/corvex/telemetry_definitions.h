#pragma once
// The frame definitions the Corvex radiometer needs without any calibration file: its text
// spectrum frames (MRDY), its binary spectrum frames (MRDX) and the frames of its four-channel
// irradiance sensor (MRDDI4, "Quillet").
#include "codecs/meridane/parser.h"

#include <optional>
#include <vector>

namespace corvex {

constexpr int CORVEX_CHANNELS = 2048;
// The fields of a text or binary spectrum frame, terminator excluded.
constexpr int CORVEX_FRAME_NFIELDS = 2070;
constexpr int CORVEX_BINARY_FRAME_LENGTH = 4169;
constexpr int QUILLET_FRAME_LENGTH = 46;

// The text frame of one head: a 10-character header, each field preceded by ",", then CR LF.
// The channel ids are "0" to "2047", or the 2048 wavelengths of `pixel_registration` formatted
// "%.2f" (any other length: ValueError "Unexpected pixel registration length, expected 2048.").
// The frame header is "MRDY"; callers set the full header under which they register it.
meridane::Parser
corvex_telemetry_definition(const std::optional<std::vector<double>>& pixel_registration = {});

// The binary form of the same fields: 4169 bytes, big-endian, no terminator, checksum last.
// Channel ids are the channel numbers. The frame header is "MRDX".
meridane::Parser corvex_binary_telemetry_definition();

// The 46-byte frame of the irradiance sensor; its four "E?" channels are the core group. The
// frame header is "MRDDI4".
meridane::Parser quillet_telemetry_definition();

} // namespace corvex
