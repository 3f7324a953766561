/*
 * Writes and reads the global attributes and scalar variables of a profile netCDF file. The root
 * group carries identity, processing and coverage attributes; an ancillaries group carries times
 * and, from level L1B on, scalar meta values. write_global_attributes turns a ProfileRecord's
 * reference, meta map, flags and integrity words into attributes and variables, and
 * read_global_attributes rebuilds a ProfileRecord from them. The geospatial_bounds text is written
 * from position and depth range, but only the depths are read back from it. Most readers turn
 * absent values into NaN, NAT, zero or empty defaults rather than failing.
 */
#include "corvex/global_attributes.h"

#include "common/errors.h"
#include "common/number_text.h"
#include "common/utc_time.h"
#include "corvex/cf_time.h"
#include "corvex/cf_variables.h"
#include "corvex/errors.h"
#include "corvex/netcdf_support.h"
#include "corvex/optics.h"
#include "corvex/timestamps.h"

#include <netcdf.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace corvex {
namespace {

constexpr const char* TITLE =
    "Hyperspectral upwelling radiance profile in sea water measured by a Corvex instrument.";

// The scalar meta values of the group "ancillaries" from level L1B on, by variable key.
constexpr std::pair<const char*, const char*> L1B_ANCILLARIES[] = {
    {"TARE_PRESSURE", "tare_pressure"},
    {"SUN_ELEVATION", "sun_elevation"},
    {"MLD", "mld"},
    {"BOTTOM_DEPTH", "bottom_depth"},
    {"DISTANCE_TO_COAST", "distance_to_coast"}};
// Read back: bottom depth and distance to coast are not.
constexpr std::size_t L1B_ANCILLARIES_READ = 3;

// Reads the whole file and strips only trailing newlines and carriage returns; a file that cannot
// be opened raises FileNotFoundError.
std::string summary_text() {
    const auto path = anc_directory() / "nc-summary.txt";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileNotFoundError("No such file or directory: '" + path.string() + "'");
    std::stringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Absent keys read as NaN here and as NAT in meta_datetime, rather than failing.
double meta_value(const Meta& meta, std::string_view key) {
    const MetaValue* value = meta.find(key);
    return value ? meta_number(*value) : std::nan("");
}

TimeNs meta_datetime(const Meta& meta, std::string_view key) {
    const MetaValue* value = meta.find(key);
    return value ? meta_time(*value) : NAT;
}

void put_text(int ncid, const char* name, const std::string& text) {
    nc::put_text_attribute(ncid, NC_GLOBAL, name, text);
}

// Empty when either coordinate is NaN. Otherwise it is a vertical segment at one position, of the
// form LINESTRING (lat lon min_depth, lat lon max_depth).
std::string geospatial_bounds(const Meta& meta) {
    const double latitude = meta_value(meta, "latitude");
    const double longitude = meta_value(meta, "longitude");
    if (std::isnan(latitude) || std::isnan(longitude))
        return {};
    const std::string position =
        selkora::format_double(latitude) + " " + selkora::format_double(longitude) + " ";
    return "LINESTRING (" + position + selkora::format_double(meta_value(meta, "min_depth")) +
           ", " + position + selkora::format_double(meta_value(meta, "max_depth")) + ")";
}

// The last blank-separated word of `part`.
std::string_view last_word(std::string_view part) {
    // Trailing blanks are removed first, so a word followed by spaces is still found.
    while (!part.empty() && part.back() == ' ')
        part.remove_suffix(1);
    const std::size_t blank = part.rfind(' ');
    return blank == std::string_view::npos ? part : part.substr(blank + 1);
}

// Takes the last word before the comma as min_depth and the last word after it, minus a closing
// parenthesis, as max_depth. Example: LINESTRING (43.5 7.25 0, 43.5 7.25 300) gives 0 and 300. An
// empty or unparsable part leaves that key unset.
void read_depths(std::string_view bounds, Meta& meta) {
    const std::size_t comma = bounds.find(',');
    const std::string_view first = bounds.substr(0, comma);
    if (!first.empty())
        if (const auto depth = selkora::parse_double(last_word(first)))
            meta["min_depth"] = *depth;
    if (comma == std::string_view::npos)
        return;
    std::string_view second = last_word(bounds.substr(comma + 1));
    if (!second.empty() && second.back() == ')')
        second.remove_suffix(1);
    if (const auto depth = selkora::parse_double(second))
        meta["max_depth"] = *depth;
}

void write_deployment(int ncid, const Deployment& deployment) {
    if (const auto* text = std::get_if<std::string>(&deployment)) {
        put_text(ncid, "instrument_deployment", *text);
        return;
    }
    // A deployment that is not text must hold the int64 alternative; otherwise std::get throws.
    const long long number = std::get<std::int64_t>(deployment);
    nc::check(nc_put_att_longlong(ncid, NC_GLOBAL, "instrument_deployment", NC_INT64, 1, &number),
              "instrument_deployment");
}

Deployment read_deployment(int ncid) {
    // Text is tried first. A number is accepted only when finite and below 1e15 in magnitude,
    // which keeps the int64 cast in range; anything else reads as an empty string.
    if (auto text = nc::text_attribute(ncid, NC_GLOBAL, "instrument_deployment"))
        return *text;
    if (const auto number = nc::number_attribute(ncid, NC_GLOBAL, "instrument_deployment");
        number && std::isfinite(*number) && std::abs(*number) < 1e15)
        return static_cast<std::int64_t>(*number);
    return std::string();
}

std::optional<double> root_number(int ncid, std::string_view name) {
    if (const auto var = nc::find_variable(ncid, name))
        return nc::read_first(ncid, *var);
    return std::nullopt;
}

// A whole number 0...2^32-1 read from a variable, or a ValueError naming it.
std::uint32_t word(int ncid, std::string_view name) {
    // An absent variable counts as 0, and the negated range test also rejects NaN because every
    // comparison with NaN is false.
    const double value = root_number(ncid, name).value_or(0);
    if (!(value >= 0 && value <= 4294967295.0))
        throw selkora::ValueError("Invalid " + std::string(name) + " " +
                                  selkora::format_double(value));
    return static_cast<std::uint32_t>(value);
}

} // namespace

TimeNs ProfileRecord::dt() const {
    // datetime_surface is preferred over datetime_end, each only when present and not missing.
    // dt_gps_fix is used whenever present, without the missing check; otherwise the result is NAT.
    for (const char* key : {"datetime_surface", "datetime_end"})
        if (const MetaValue* value = meta.find(key); value && !is_missing(*value))
            return meta_time(*value);
    if (const MetaValue* value = meta.find("dt_gps_fix"))
        return meta_time(*value);
    return NAT;
}

// L1A to L1C go in Data containers and L1D and L2 in Prod; any other level has no kind.
std::optional<ContainerKind> container_kind(std::string_view level) {
    if (level == "L1A" || level == "L1B" || level == "L1C")
        return ContainerKind::Data;
    if (level == "L1D" || level == "L2")
        return ContainerKind::Prod;
    return std::nullopt;
}

int write_global_attributes(int ncid, const ProfileRecord& data) {
    const Reference& ref = data.ref;
    put_text(ncid, "title", TITLE);
    // Writing requires nc-summary.txt in the anc directory, since summary_text throws when it
    // cannot be opened.
    put_text(ncid, "summary", summary_text());
    put_text(ncid, "Conventions", "CF-1.10,ACDD-1.3");
    put_text(ncid, "id", ref.id());
    put_text(ncid, "naming_authority", "CorvexProjectOffice");
    put_text(ncid, "history", ref.history);
    put_text(ncid, "source",
             "upward radiance in sea water from Corvex " + ref.instrument_str() +
                 "; temperature and salinity from Velmar " + ref.platform_str());
    put_text(ncid, "processing_level", ref.level_description());
    put_text(ncid, "processing_mode", ref.mode);
    // date_created is the time of writing, not the time of the data.
    put_text(ncid, "date_created",
             selkora::format_utc(selkora::now_utc_seconds(), "%Y-%m-%dT%H:%M:%S+00:00"));
    put_text(ncid, "product_version", ref.version);
    put_text(ncid, "platform", "Velmar " + ref.platform_str());
    put_text(ncid, "instrument", "Corvex " + ref.instrument_str());
    write_deployment(ncid, ref.deployment);
    put_text(ncid, "geospatial_bounds", geospatial_bounds(data.meta));
    put_text(ncid, "geospatial_bounds_vertical_crs", "EPSG:5831");
    put_text(ncid, "time_coverage_start", format_time(meta_datetime(data.meta, "datetime_start")));
    put_text(ncid, "time_coverage_end", format_time(meta_datetime(data.meta, "datetime_end")));

    cf_variable("PLATFORM_DATA_INTEGRITY").set(ncid, data.integrity.platform.value());
    cf_variable("INSTRUMENT_DATA_INTEGRITY").set(ncid, data.integrity.instrument.value());
    cf_variable("PROFILE_FLAGS").set(ncid, data.flags.to_int());
    cf_variable("LAT").set(ncid, meta_value(data.meta, "latitude"));
    cf_variable("LON").set(ncid, meta_value(data.meta, "longitude"));

    const int ancillaries = nc::define_group(ncid, "ancillaries");
    cf_variable("DATETIME_GPS_FIX").set_time(ancillaries, meta_datetime(data.meta, "dt_gps_fix"));
    cf_variable("DATETIME_SURFACE")
        .set_time(ancillaries, meta_datetime(data.meta, "datetime_surface"));
    // The scalar ancillaries are written for L1B and every later level, and all five entries are
    // written.
    if (!level_before(ref.level, "L1B"))
        for (const auto& [key, name] : L1B_ANCILLARIES)
            cf_variable(key).set(ancillaries, meta_value(data.meta, name));
    return ancillaries;
}

// A given kind skips the level check. warn is called before the ValueError for an unsupported
// level, and again for a version mismatch, which does not stop reading.
ProfileRecord read_global_attributes(int ncid, std::optional<ContainerKind> kind,
                                     const WarningHandler& warn) {
    const auto id = nc::text_attribute(ncid, NC_GLOBAL, "id");
    if (!id)
        throw selkora::ValueError("No id in the file's global attributes.");
    const ParsedId parsed = Reference::parse_id(*id);
    ProfileRecord record;
    record.ref = Reference(
        parsed.uid.instrument, parsed.uid.platform, parsed.uid.udt, parsed.uid.site, parsed.level,
        nc::text_attribute(ncid, NC_GLOBAL, "processing_mode").value_or(""), read_deployment(ncid),
        nc::text_attribute(ncid, NC_GLOBAL, "history").value_or(""),
        nc::text_attribute(ncid, NC_GLOBAL, "product_version").value_or(""));
    if (!kind && !container_kind(record.ref.level)) {
        warn("Data level not supported.");
        throw selkora::ValueError("Data level not supported.");
    }
    if (record.ref.version != library_version())
        warn("netCDF written with software v" + record.ref.version +
             " different from executable v" + library_version());

    Meta& meta = record.meta;
    // Coverage times that are absent or unparsable are stored as NAT instead of being left out of
    // meta.
    for (const auto& [attribute, key] : {std::pair{"time_coverage_start", "datetime_start"},
                                         std::pair{"time_coverage_end", "datetime_end"}}) {
        const auto text = nc::text_attribute(ncid, NC_GLOBAL, attribute).value_or("");
        meta[key] = DateTime{parse_iso_time(text).value_or(NAT)};
    }
    record.flags.set_from_int(word(ncid, "flags"));
    record.integrity.platform = VelmarIntegrity::from_value(word(ncid, "platform_data_integrity"));
    record.integrity.instrument = CorvexIntegrity(word(ncid, "instrument_data_integrity"));
    meta["latitude"] = root_number(ncid, "lat").value_or(std::nan(""));
    meta["longitude"] = root_number(ncid, "lon").value_or(std::nan(""));
    // Only the depths come from geospatial_bounds; latitude and longitude come from the lat and
    // lon variables above.
    read_depths(nc::text_attribute(ncid, NC_GLOBAL, "geospatial_bounds").value_or(""), meta);

    // Without an ancillaries group, only root values are set. Note that the variable
    // datetime_gps_fix is stored under the key dt_gps_fix.
    if (const auto ancillaries = nc::find_group(ncid, "ancillaries")) {
        for (const auto& [name, key] : {std::pair{"datetime_surface", "datetime_surface"},
                                        std::pair{"datetime_gps_fix", "dt_gps_fix"}})
            if (const auto var = nc::find_variable(*ancillaries, name))
                meta[key] = DateTime{get_datetime_from_nc_var(*ancillaries, *var)};
        if (!level_before(record.ref.level, "L1B"))
            for (std::size_t i = 0; i < L1B_ANCILLARIES_READ; ++i) {
                const char* name = L1B_ANCILLARIES[i].second;
                if (const auto var = nc::find_variable(*ancillaries, name))
                    meta[name] = nc::read_first(*ancillaries, *var);
            }
    }
    return record;
}

std::vector<TimeNs> get_datetimes_from_nc_var(int group_id, int var_id) {
    const auto values = nc::read_doubles(group_id, var_id);
    // An absent units attribute falls back to TIME_UNITS and an absent calendar to empty; each
    // value is converted through time_from_units.
    const std::string units = nc::text_attribute(group_id, var_id, "units").value_or(TIME_UNITS);
    const std::string calendar = nc::text_attribute(group_id, var_id, "calendar").value_or("");
    std::vector<TimeNs> times;
    times.reserve(values.size());
    for (const double value : values)
        times.push_back(time_from_units(value, units, calendar));
    return times;
}

TimeNs get_datetime_from_nc_var(int group_id, int var_id) {
    const auto times = get_datetimes_from_nc_var(group_id, var_id);
    // An empty variable gives NAT; otherwise only the first value is used.
    return times.empty() ? NAT : times.front();
}

} // namespace corvex
