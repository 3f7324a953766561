// Writing one variable: its definition, attributes in the variable's own type, and its values.
#include "common/errors.h"
#include "corvex/cf_variables.h"
#include "corvex/netcdf_support.h"
#include "corvex/timestamps.h"

#include <netcdf.h>

#include <cmath>
#include <limits>

namespace corvex {
namespace {

// "datetime" is stored as doubles of seconds. Any other dtype throws.
nc_type storage_type(const std::string& dtype) {
    if (dtype == "f4")
        return NC_FLOAT;
    if (dtype == "f8" || dtype == "datetime")
        return NC_DOUBLE;
    if (dtype == "u2")
        return NC_USHORT;
    if (dtype == "u4")
        return NC_UINT;
    throw selkora::ValueError("Unsupported netCDF type " + dtype);
}

// A value in an unsigned storage type; not-a-number or a value out of range becomes the type's
// default fill value.
template <typename T> T to_unsigned(double value, T fill) {
    // NaN fails `value >= 0`, and negatives and values above the maximum become `fill`. Values in
    // range round to the nearest integer: 65535.4 as u2 gives 65535, while 65535.6 gives the fill.
    if (!(value >= 0) || value > static_cast<double>(std::numeric_limits<T>::max()))
        return fill;
    return static_cast<T>(std::llround(value));
}

template <typename T> T to_unsigned(std::int64_t value, T fill) {
    // Integers outside 0 to the type's maximum become `fill`.
    if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<T>::max())
        return fill;
    return static_cast<T>(value);
}

// Numbers put in the variable's own type: attributes and values alike.
template <typename Number>
void put(int group_id, int var_id, nc_type type, std::span<const Number> values,
         const char* attribute = nullptr) {
    // Converts every value to the storage type `T`, then writes either one attribute or the whole
    // variable in one call.
    const auto write = [&](auto converted) {
        using T = typename decltype(converted)::value_type;
        for (const Number value : values) {
            if constexpr (std::is_floating_point_v<T>)
                converted.push_back(static_cast<T>(value));
            else if constexpr (std::is_same_v<T, unsigned short>)
                converted.push_back(to_unsigned<T>(value, NC_FILL_USHORT));
            else
                converted.push_back(to_unsigned<T>(value, NC_FILL_UINT));
        }
        if (attribute)
            nc::check(
                nc_put_att(group_id, var_id, attribute, type, converted.size(), converted.data()),
                attribute);
        else
            nc::check(nc_put_var(group_id, var_id, converted.data()), "write");
    };
    switch (type) {
    case NC_FLOAT:
        write(std::vector<float>());
        break;
    case NC_DOUBLE:
        write(std::vector<double>());
        break;
    case NC_USHORT:
        write(std::vector<unsigned short>());
        break;
    // The default case is NC_UINT, the fourth type `storage_type` returns.
    default:
        write(std::vector<unsigned int>());
        break;
    }
}

void put_text(int group_id, int var_id, const char* name, const std::string& text) {
    // Empty texts write no attribute.
    if (!text.empty())
        nc::put_text_attribute(group_id, var_id, name, text);
}

void define_fill(int group_id, int var_id, nc_type type, const FillValue& fill) {
    // false turns filling off, and true keeps the library default.
    if (const auto* on = std::get_if<bool>(&fill)) {
        if (!*on)
            nc::check(nc_def_var_fill(group_id, var_id, NC_NOFILL, nullptr), "fill value");
        return;
    }
    // A number sets that fill. With any other alternative, float types get NaN, while integer
    // types keep the netCDF default fill.
    double value = std::nan("");
    if (const auto* number = std::get_if<double>(&fill))
        value = *number;
    else if (type != NC_FLOAT && type != NC_DOUBLE)
        return; // the netCDF default
    put(group_id, var_id, type, std::span<const double>(&value, 1), "_FillValue");
}

} // namespace

int CFVariable::define(int group_id) const {
    const nc_type type = storage_type(dtype);
    std::string time_units = units;
    std::string time_calendar = calendar;
    // Time variables take the module's time units and calendar when none are given.
    if (dtype == "datetime") {
        if (time_units.empty())
            time_units = TIME_UNITS;
        if (time_calendar.empty())
            time_calendar = TIME_CALENDAR;
    }
    std::vector<int> dimension_ids;
    // Every named dimension must already exist in the group, or `check` reports it by name.
    for (const auto& name : dimensions) {
        int id = -1;
        nc::check(nc_inq_dimid(group_id, name.c_str(), &id), "dimension " + name);
        dimension_ids.push_back(id);
    }
    int var_id = -1;
    nc::check(nc_def_var(group_id, short_name.c_str(), type, static_cast<int>(dimension_ids.size()),
                         dimension_ids.data(), &var_id),
              "variable " + short_name);
    // The fill is defined before any attribute is written.
    define_fill(group_id, var_id, type, fill_value);

    put_text(group_id, var_id, "long_name", long_name);
    put_text(group_id, var_id, "standard_name", standard_name);
    put_text(group_id, var_id, "units", time_units);
    // The range is written in the variable's own type, so unsigned types clamp out-of-range bounds
    // to the fill.
    if (valid_range) {
        const double range[2] = {valid_range->first, valid_range->second};
        put(group_id, var_id, type, std::span<const double>(range), "valid_range");
    }
    put_text(group_id, var_id, "coordinates", coordinates);
    put_text(group_id, var_id, "ancillary_variables", ancillary_variables);
    if (!flag_values.empty())
        put(group_id, var_id, type, std::span<const std::int64_t>(flag_values), "flag_values");
    if (!flag_masks.empty())
        put(group_id, var_id, type, std::span<const std::int64_t>(flag_masks), "flag_masks");
    put_text(group_id, var_id, "flag_meanings", flag_meanings);
    // A numeric missing value is written in the variable's type and a text one as text. Float
    // types with neither get NaN; integer types get none.
    if (const auto* number = std::get_if<double>(&missing_value))
        put(group_id, var_id, type, std::span<const double>(number, 1), "missing_value");
    else if (const auto* text = std::get_if<std::string>(&missing_value))
        put_text(group_id, var_id, "missing_value", *text);
    else if (dtype == "f4" || dtype == "f8") {
        const double nan = std::nan("");
        put(group_id, var_id, type, std::span<const double>(&nan, 1), "missing_value");
    }
    put_text(group_id, var_id, "calendar", time_calendar);
    put_text(group_id, var_id, "comment", comment);
    return var_id;
}

int CFVariable::set(int group_id) const {
    // Defines the variable and its attributes without writing values.
    return define(group_id);
}

namespace {

template <typename Number>
int define_and_put(const CFVariable& variable, int group_id, std::span<const Number> values) {
    const int var_id = variable.define(group_id);
    // The value count must equal the number of elements the variable's dimensions give, or this
    // throws after definition. With zero elements nothing is written.
    const std::size_t places = nc::element_count(group_id, var_id);
    if (values.size() != places)
        throw selkora::ValueError("Variable " + variable.short_name + " holds " +
                                  std::to_string(values.size()) + " values for " +
                                  std::to_string(places) + " places");
    if (!values.empty())
        put(group_id, var_id, storage_type(variable.dtype), values);
    return var_id;
}

} // namespace

// A single value suits a scalar or one-element variable.
int CFVariable::set(int group_id, double value) const {
    return define_and_put(*this, group_id, std::span<const double>(&value, 1));
}

int CFVariable::set(int group_id, std::span<const double> values) const {
    return define_and_put(*this, group_id, values);
}

int CFVariable::set(int group_id, std::span<const std::int64_t> values) const {
    return define_and_put(*this, group_id, values);
}

int CFVariable::set_time(int group_id, TimeNs value) const {
    return set_time(group_id, std::span<const TimeNs>(&value, 1));
}

int CFVariable::set_time(int group_id, std::span<const TimeNs> values) const {
    // Times become seconds through `time_to_seconds`, with NaN where no value is returned.
    std::vector<double> seconds;
    seconds.reserve(values.size());
    for (const TimeNs time : values)
        seconds.push_back(time_to_seconds(time).value_or(std::nan("")));
    return define_and_put(*this, group_id, std::span<const double>(seconds));
}

int CFVariable::set(int group_id, const AuxColumn& column) const {
    // Time columns keep nanosecond counts in `ints` and are written as seconds. Text columns
    // always throw.
    switch (column.type) {
    case ColumnType::Integer:
        return set(group_id, std::span<const std::int64_t>(column.ints));
    case ColumnType::Double:
        return set(group_id, std::span<const double>(column.doubles));
    case ColumnType::Time:
        return set_time(group_id, std::span<const TimeNs>(column.ints));
    case ColumnType::Text:
        break;
    }
    throw selkora::ValueError("Column " + column.key + " holds text, not numbers");
}

} // namespace corvex
