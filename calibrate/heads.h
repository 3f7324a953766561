#pragma once
// The heads of a Corvex radiometer as calibration names them: the side table and the frame
// headers of one head in a recording.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace calibration {

// Side key to side name: "PRT" -> "Port", "SBD" -> "Starboard". The name reaches file names
// (lower-cased) and Brosnel's -A option.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> head_side_format{{
    {"PRT", "Port"},
    {"SBD", "Starboard"},
}};

// The side name of a key of the table; ValueError "Unknown head side 'KEY' (PRT or SBD)".
std::string head_side_name(std::string_view key);

// The head serial in four digits ("%04d").
std::string four_digits(long serial);

// The distinct last four characters of the headers (the heads' serials) in order of first
// appearance, joined by ", ".
std::string head_serials(std::span<const std::string> headers);

// [light header, dark header] of head `sn`: for "L" then "D", the first of `headers`, in their
// order, that is "MRD", X or Y, the kind, "Z" and the serial in four digits. ValueError
// "No light frames for requested head 0007. " (or "dark"; with the trailing space) otherwise.
std::array<std::string, 2> get_frame_headers(std::span<const std::string> headers, int sn);

} // namespace calibration
