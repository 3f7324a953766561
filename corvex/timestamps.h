#pragma once
// Recording times of Corvex frame tables: the instrument's date and decimal-hour fields, its
// seconds counters, and the correction of Lu clocks that were never set.
#include "corvex/frame_table.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvex {

// Seconds since 1970 UTC to nanoseconds; not-a-time for a value outside the years 1678-2261.
TimeNs seconds_to_time(double seconds);
// Milliseconds since 1970 UTC (an MrdView stamp) to nanoseconds, exactly; not-a-time outside
// the years 1678-2261.
TimeNs millis_to_time(std::int64_t millis);
// Not-a-time stays not-a-time (as nullopt).
std::optional<double> time_to_seconds(TimeNs time);

// "2021-02-01T13:30:00.000000Z"; empty for not-a-time.
std::string format_time(TimeNs time);

// DATEFIELD (YYYYDDD) and TIMEFIELD (decimal hours) as a UTC time, to the microsecond.
// Not-a-time when they give no real time: a time not finite, negative or from 24 h on, or a
// year outside 1678-2261.
TimeNs timestamp_to_datetime(double date, double time);

// In place, for every non-empty table: DATEFIELD and TIMEFIELD, else TIME_SEC and TIME_USEC,
// else TIMER become a first column DATETIME and are removed.
void format_timestamp(FrameTables& tables);

// Moves Lu tables recorded by a clock still in 1970 onto the irradiance sensor's clock.
// `reference` names the recording in the log. Not-a-time rows are skipped; without Lu tables
// nothing is done. ValueError "Head {} not supported." for a key that is neither a Lu nor an
// irradiance table. What is logged also goes to `notify` when given (a tool prints it).
void fix_timestamp(FrameTables& tables, std::string_view reference,
                   const std::function<void(const std::string&)>& notify = {});

// (start, end) of the recording: Lu tables are newest first. ValueError as fix_timestamp.
std::pair<TimeNs, TimeNs> time_coverage(const FrameTables& tables);

// Lu tables: keys holding "Z", "prt" and "stb". Irradiance: keys starting "MRDDI4", "crn".
bool is_lu_table_key(std::string_view key);
bool is_irradiance_table_key(std::string_view key);

} // namespace corvex
