#pragma once
// The description of every netCDF variable the processing library writes (CF-1.10), and the
// writing of one variable into a netCDF group. Groups are netCDF-C ids, so this header needs no
// netCDF header.
#include "corvex/frame_table.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvex {

// Seconds since 1970 UTC in the "standard" calendar: what every time variable holds.
constexpr const char* TIME_UNITS = "seconds since 1970-01-01T00:00:00.0Z";
constexpr const char* TIME_CALENDAR = "standard";

// No value; a number; or false, which turns filling off.
using FillValue = std::variant<std::monostate, double, bool>;
// No value, a number or a text.
using MissingValue = std::variant<std::monostate, double, std::string>;

struct CFVariable {
    std::string short_name;
    std::string long_name;
    std::string standard_name;
    std::string units;
    std::optional<std::pair<double, double>> valid_range;
    std::string coordinates;
    std::string ancillary_variables;
    std::vector<std::int64_t> flag_values;
    std::vector<std::int64_t> flag_masks;
    std::string flag_meanings;
    MissingValue missing_value;
    std::string calendar;
    std::string comment;
    std::string dtype = "f4";            // "f4", "f8", "u2", "u4" or "datetime"
    std::vector<std::string> dimensions; // empty: a scalar
    FillValue fill_value;

    // Creates the variable in `group_id` with its attributes and returns its id; IoError on a
    // netCDF failure (a name already taken, a dimension missing).
    int define(int group_id) const;

    // Creates the variable and writes the value. Values are stored in the variable's type;
    // into an integer type, not-a-number or a value out of its range becomes the type's
    // netCDF default fill value. Spans hold every element, row after row; ValueError when
    // their length does not match the dimensions.
    int set(int group_id) const;
    int set(int group_id, double value) const;
    int set(int group_id, std::span<const double> values) const;
    int set(int group_id, std::span<const std::int64_t> values) const;
    // UTC times (not-a-time as NaN), converted with the variable's units and calendar.
    int set_time(int group_id, TimeNs value) const;
    int set_time(int group_id, std::span<const TimeNs> values) const;
    // A table column by its type (Text columns are refused with a ValueError).
    int set(int group_id, const AuxColumn& column) const;
};

// Every variable, keyed by the names the containers use for their columns and fields.
extern const std::map<std::string, CFVariable, std::less<>> CF_VARIABLES;
// IndexError "No netCDF variable {key}" for a key outside the table.
const CFVariable& cf_variable(std::string_view key);

} // namespace corvex
