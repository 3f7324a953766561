#pragma once
// Times in product files: ISO 8601 texts and numbers with CF units ("seconds since 1970-01-01").
#include "corvex/frame_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvex {

// "YYYY-MM-DD", optionally followed by "T" or a blank and "hh:mm[:ss[.fraction]]", optionally
// by "Z", "UTC" or an offset "+hh:mm", "+hhmm", "+hh". Nullopt for anything else.
std::optional<TimeNs> parse_iso_time(std::string_view text);

// `value` in `units` ("<unit> since <ISO time>", unit days to microseconds) and `calendar`
// ("standard", "gregorian", "proleptic_gregorian" or empty), rounded to the microsecond: an f8
// of seconds holds a present-day time to about a quarter of a microsecond. Not-a-time for NaN
// or a time outside the years the tables hold. ValueError "Unsupported time units {}" or
// "Unsupported calendar {}".
TimeNs time_from_units(double value, std::string_view units, std::string_view calendar);

} // namespace corvex
