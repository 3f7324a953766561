/*
 * Builds one profile's float record from a parsed message and log, writes it to a netCDF group and
 * reads it back, and compares two records with NaN treated as equal. from_files and from_netcdf
 * both start from a default record whose times are NAT and whose coordinates are NaN, so anything
 * absent stays missing. Positions go in a subgroup "position", where each column is sized by its
 * timestamps.
 */
#include "corvex/velmar_data.h"

#include "common/ascii_case.h"
#include "corvex/cf_variables.h"
#include "corvex/global_attributes.h"
#include "corvex/netcdf_support.h"

#include <algorithm>

namespace corvex {
namespace {

// Observation columns and the variables that hold them, in the order they are read back.
constexpr std::pair<const char*, const char*> OBS_VARIABLES[] = {
    {"p", "pressure"}, {"t", "temp"}, {"s", "sal"}, {"sigma", "sigma"}, {"n", "n"}};

// NaN is unequal to itself under ==, so a pair of NaNs is matched explicitly.
bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The four-iterator std::equal also returns false when the lengths differ.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](double x, double y) { return same(x, y); });
}

// The variable's values, or not-a-number for each of `rows` when it is absent.
std::vector<double> column_or_nan(int group_id, const char* name, std::size_t rows) {
    // Values are padded with NaN or truncated to `rows`, so each position column matches the
    // timestamp count; 3 timestamps and 5 speeds keep the first 3 speeds.
    if (const auto var = nc::find_variable(group_id, name)) {
        auto values = nc::read_doubles(group_id, *var);
        values.resize(rows, std::nan(""));
        return values;
    }
    return std::vector<double>(rows, std::nan(""));
}

// An absent variable leaves `time` as it was, which is NAT in a fresh record.
void read_time(int group_id, const char* name, TimeNs& time) {
    if (const auto var = nc::find_variable(group_id, name))
        time = get_datetime_from_nc_var(group_id, *var);
}

VelmarPositions read_positions(int group_id) {
    VelmarPositions pos;
    if (const auto var = nc::find_variable(group_id, "datetime"))
        pos.timestamp = get_datetimes_from_nc_var(group_id, *var);
    // Without a datetime variable, rows is 0, so every other position column ends up empty.
    const std::size_t rows = pos.timestamp.size();
    pos.pressure = column_or_nan(group_id, "pressure", rows);
    pos.buoyancy = column_or_nan(group_id, "buoyancy", rows);
    pos.speed = column_or_nan(group_id, "speed", rows);
    return pos;
}

} // namespace

VelmarData VelmarData::from_files(const std::optional<VelmarMessage>& msg,
                                  const std::optional<VelmarLog>& log) {
    VelmarData data;
    // The message supplies the GPS fix, the position, the observations and the end time. The log
    // supplies the four profile timings and the position table.
    if (msg) {
        data.datetime_gps_fix = msg->dt_gps_fix;
        data.latitude = msg->lat;
        data.longitude = msg->lon;
        data.obs = msg->obs;
        data.datetime_end = msg->dt_terminated;
    }
    if (log) {
        // Each timing key is paired with the member it fills; a key missing from the log leaves
        // that member NAT.
        for (const auto& [key, field] :
             {std::pair{"TimeStartProfile", &VelmarData::datetime_start},
              std::pair{"TimeSurfaceProfile", &VelmarData::datetime_surface},
              std::pair{"TimeStartCorvexProfile", &VelmarData::datetime_crvx_start},
              std::pair{"TimeStopCorvexProfile", &VelmarData::datetime_crvx_stop}})
            if (const auto it = log->timing.find(key); it != log->timing.end())
                data.*field = it->second;
        data.pos = log->pos;
    }
    return data;
}

// The start, end and Corvex start and stop times and the position log are not checked, so a record
// holding only those counts as empty.
bool VelmarData::empty() const {
    return datetime_surface == NAT && datetime_gps_fix == NAT && std::isnan(latitude) &&
           std::isnan(longitude) && obs.empty();
}

void VelmarData::write_netcdf(int group_id) const {
    // The six times and both coordinates are written even when they are NAT or NaN.
    cf_variable("DATETIME_START").set_time(group_id, datetime_start);
    cf_variable("DATETIME_SURFACE").set_time(group_id, datetime_surface);
    cf_variable("DATETIME_END").set_time(group_id, datetime_end);
    cf_variable("DATETIME_CRVX_START").set_time(group_id, datetime_crvx_start);
    cf_variable("DATETIME_CRVX_STOP").set_time(group_id, datetime_crvx_stop);
    cf_variable("DATETIME_GPS_FIX").set_time(group_id, datetime_gps_fix);
    cf_variable("LAT").set(group_id, latitude);
    cf_variable("LON").set(group_id, longitude);
    if (!obs.empty()) {
        // The dimension takes the length of the first observation column.
        nc::define_dimension(group_id, "pressure", obs.begin()->second.size());
        for (const auto& [name, values] : obs)
            cf_variable("PLATFORM_" + selkora::ascii_upper(name))
                .set(group_id, std::span<const double>(values));
    }
    // The position subgroup is created only when there are timestamps, and from_netcdf reads
    // positions only when it finds that subgroup.
    if (!pos.empty()) {
        const int position = nc::define_group(group_id, "position");
        nc::define_dimension(position, "datetime", pos.size());
        cf_variable("PLATFORM_TIMESTAMP")
            .set_time(position, std::span<const TimeNs>(pos.timestamp));
        cf_variable("PLATFORM_PRESSURE").set(position, std::span<const double>(pos.pressure));
        cf_variable("PLATFORM_BUOYANCY").set(position, std::span<const double>(pos.buoyancy));
        cf_variable("PLATFORM_SPEED").set(position, std::span<const double>(pos.speed));
    }
}

VelmarData VelmarData::from_netcdf(int group_id) {
    VelmarData data;
    // Only the observation variables that exist are read, each keyed by its short column name from
    // OBS_VARIABLES.
    for (const auto& [column, name] : OBS_VARIABLES)
        if (const auto var = nc::find_variable(group_id, name))
            data.obs[column] = nc::read_doubles(group_id, *var);
    if (const auto position = nc::find_group(group_id, "position"))
        data.pos = read_positions(*position);
    read_time(group_id, "datetime_start", data.datetime_start);
    read_time(group_id, "datetime_surface", data.datetime_surface);
    read_time(group_id, "datetime_end", data.datetime_end);
    read_time(group_id, "datetime_crvx_start", data.datetime_crvx_start);
    read_time(group_id, "datetime_crvx_stop", data.datetime_crvx_stop);
    read_time(group_id, "datetime_gps_fix", data.datetime_gps_fix);
    // Only the first stored value is taken as the coordinate.
    if (const auto var = nc::find_variable(group_id, "lat"))
        data.latitude = nc::read_first(group_id, *var);
    if (const auto var = nc::find_variable(group_id, "lon"))
        data.longitude = nc::read_first(group_id, *var);
    return data;
}

bool VelmarData::operator==(const VelmarData& other) const {
    // The observation maps must match in size; each of our names must then be found in theirs with
    // the same values. Column order is not compared.
    if (datetime_start != other.datetime_start || datetime_surface != other.datetime_surface ||
        datetime_end != other.datetime_end || datetime_crvx_start != other.datetime_crvx_start ||
        datetime_crvx_stop != other.datetime_crvx_stop ||
        datetime_gps_fix != other.datetime_gps_fix || !same(latitude, other.latitude) ||
        !same(longitude, other.longitude) || obs.size() != other.obs.size() ||
        pos.timestamp != other.pos.timestamp || !same(pos.pressure, other.pos.pressure) ||
        !same(pos.buoyancy, other.pos.buoyancy) || !same(pos.speed, other.pos.speed))
        return false;
    for (const auto& [name, values] : obs) {
        const auto* theirs = other.obs.find(name);
        if (!theirs || !same(values, *theirs))
            return false;
    }
    return true;
}

} // namespace corvex
