#pragma once
// The 7-byte timestamp that MrdView raw files put after every frame: the UTC date as the
// integer YYYYDDD in 3 bytes and the UTC time as the integer HHMMSSmmm in 4 bytes, both
// big-endian.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace meridane {

constexpr std::size_t MRDVIEW_TIMESTAMP_LENGTH = 7;

using MrdViewTimestamp = std::array<std::uint8_t, MRDVIEW_TIMESTAMP_LENGTH>;

// `seconds` since 1970 UTC, milliseconds truncated. ValueError for a time outside the years
// 1000 to 9999, which the format cannot hold.
MrdViewTimestamp encode_mrdview_timestamp(double seconds);

// Seconds since 1970 UTC; nullopt when the bytes are not a real date and time. `bytes` must
// hold at least 7 bytes.
std::optional<double> decode_mrdview_timestamp(std::string_view bytes);
// The same in whole milliseconds since 1970 UTC: exact, where a double of seconds may fall a
// fraction of a microsecond short of the millisecond it was read from.
std::optional<std::int64_t> decode_mrdview_timestamp_millis(std::string_view bytes);

} // namespace meridane
