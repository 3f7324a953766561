/*
 * Builds one read-only table that maps the keys containers use for their columns and fields to CF
 * variable descriptions, and looks entries up by key. A local helper fills each entry with its
 * names, units, valid range, coordinates, dimensions, storage type, fill value and comment. After
 * that, the four flag-bearing entries take their masks, meanings and range from their flag types.
 * The table is a const global, so references that cf_variable hands out stay valid for the rest of
 * the program.
 */
#include "corvex/cf_variables.h"

#include "common/errors.h"
#include "corvex/flags.h"
#include "corvex/netcdf_support.h"
#include "corvex/timestamps.h"

#include <netcdf.h>

#include <cmath>
#include <limits>

namespace corvex {
namespace {

using range = std::pair<double, double>;
using Table = std::map<std::string, CFVariable, std::less<>>;

// A double fill value holding a quiet NaN, used by the floating-point and time entries. It is
// defined above CF_VARIABLES in this file, so it is constructed before build_table reads it;
// moving it below would let the table read it before construction.
const FillValue NAN_FILL = std::nan("");
// The bool alternative false, which the header defines as turning filling off; used by the
// position, timestamp, flag, integrity, sample-id and wavelength entries.
const FillValue OFF = false;

// Copies any iterable of integer masks into the int64 vector CFVariable stores, converting each
// element, so masks of a narrower integer type keep their values.
template <typename Masks> std::vector<std::int64_t> widen(const Masks& masks) {
    return {masks.begin(), masks.end()};
}

// Overwrites an existing entry's flag masks, flag meanings and valid range with what the flag type
// reports; the range ends are cast to double because CFVariable keeps ranges as doubles.
template <typename Flags> void describe_flags(CFVariable& variable) {
    variable.flag_masks = widen(Flags::flag_masks());
    variable.flag_meanings = Flags::flag_meanings();
    const auto [low, high] = Flags::valid_range();
    variable.valid_range = range{static_cast<double>(low), static_cast<double>(high)};
}

// Keys must be unique: emplace leaves an existing entry untouched, so a repeated key would
// silently keep its first definition.
Table build_table() {
    Table table;
    // Builds one CFVariable from positional arguments and inserts it under key. A valid_range of
    // {} or std::nullopt leaves the range empty, and an empty dimensions list makes a scalar.
    // Every call relies on this exact argument order, so swapping two string arguments such as
    // long_name and standard_name still compiles.
    const auto add = [&](const char* key, const char* short_name, const char* long_name,
                         const char* standard_name, const char* units,
                         std::optional<range> valid_range, const char* coordinates,
                         std::vector<std::string> dimensions, const char* dtype, FillValue fill,
                         const char* comment) {
        // Fields not set here (ancillary_variables, flag_values, flag_masks, flag_meanings,
        // missing_value, calendar) keep their defaults; only the four entries passed to
        // describe_flags gain masks and meanings.
        CFVariable variable;
        variable.short_name = short_name;
        variable.long_name = long_name;
        variable.standard_name = standard_name;
        variable.units = units;
        variable.valid_range = valid_range;
        variable.coordinates = coordinates;
        variable.dimensions = std::move(dimensions);
        variable.dtype = dtype;
        variable.fill_value = std::move(fill);
        variable.comment = comment;
        table.emplace(key, std::move(variable));
    };
    // Scalar station position: no dimensions, no valid range, filling off.
    add("LAT", "lat", "station latitude", "latitude", "degrees_north", {}, "", {}, "f4", OFF, "");
    add("LON", "lon", "station longitude", "longitude", "degrees_east", {}, "", {}, "f4", OFF, "");
    // Scalar times have dtype datetime and a NaN fill, matching the header's rule that set_time
    // takes not-a-time as NaN.
    add("DATETIME_GPS_FIX", "datetime_gps_fix", "datetime_gps_fix", "", "", {}, "", {}, "datetime",
        NAN_FILL, "");
    add("DATETIME_SURFACE", "datetime_surface", "instrument_surface_time", "", "", {}, "", {},
        "datetime", NAN_FILL, "");
    // Coordinates list other variables by short name, separated by spaces; here tare_pressure is
    // tied to the surfacing time and station position.
    add("TARE_PRESSURE", "tare_pressure", "tare_pressure", "", "dbar", range{-1000, 1000},
        "datetime_surface lat lon", {}, "f4", NAN_FILL, "");
    add("SUN_ELEVATION", "sun_elevation", "solar_elevation", "solar_elevation_angle", "degree",
        range{-90, 90}, "time_gps_fix lat lon", {}, "f4", NAN_FILL, "");
    add("MLD", "mld", "mixed_layer_depth", "ocean_mixed_layer_thickness", "dbar", range{0, 12000},
        "datetime_surface lat lon", {}, "f4", NAN_FILL, "");
    add("BOTTOM_DEPTH", "bottom_depth", "sea_floor_depth_below_sea_surface",
        "sea_floor_depth_below_sea_surface", "m", range{0, 11000}, "lat lon", {}, "f4", NAN_FILL,
        "");
    add("DISTANCE_TO_COAST", "distance_to_coast", "distance_to_nearest_coast", "", "km",
        range{0, 3000}, "lat lon", {}, "f4", NAN_FILL, "");
    // The integrity and flag entries pass no range; describe_flags at the end supplies range,
    // masks and meanings from the matching flag type.
    add("PLATFORM_DATA_INTEGRITY", "platform_data_integrity", "velmar_data_integrity",
        "platform_data_integrity", "", std::nullopt, "", {}, "u4", OFF, "");
    add("INSTRUMENT_DATA_INTEGRITY", "instrument_data_integrity", "corvex_data_integrity",
        "instrument_data_integrity", "", std::nullopt, "", {}, "u4", OFF, "");
    add("PROFILE_FLAGS", "flags", "profile_flags", "quality_flag", "", std::nullopt,
        "datetime lat lon", {}, "u4", OFF, "");
    add("DATETIME_START", "datetime_start", "time_coverage_start", "", "", {}, "", {}, "datetime",
        NAN_FILL, "");
    add("DATETIME_END", "datetime_end", "time_coverage_end", "", "", {}, "", {}, "datetime",
        NAN_FILL, "");
    add("DATETIME_CRVX_START", "datetime_crvx_start", "time_requested_instrument_start", "", "", {},
        "", {}, "datetime", NAN_FILL, "");
    add("DATETIME_CRVX_STOP", "datetime_crvx_stop", "time_requested_instrument_stop", "", "", {},
        "", {}, "datetime", NAN_FILL, "");
    // Profile values binned on a pressure axis, so set needs one value per pressure bin;
    // PLATFORM_P itself has short name pressure and holds that axis.
    add("PLATFORM_P", "pressure", "pressure", "sea_water_pressure_due_to_sea_water", "dbar",
        range{-10, 12000}, "datetime lat lon pressure", {"pressure"}, "f4", NAN_FILL, "");
    add("PLATFORM_T", "temp", "temperature", "sea_water_temperature", "degree_C", range{-10, 100},
        "datetime lat lon pressure", {"pressure"}, "f4", NAN_FILL, "");
    add("PLATFORM_S", "sal", "practical_salinity", "sea_water_practical_salinity", "1e-3",
        range{0, 45}, "datetime lat lon pressure", {"pressure"}, "f4", NAN_FILL, "");
    add("PLATFORM_SIGMA", "sigma", "sigma0", "sea_water_sigma_theta", "kg m-3", range{0, 2000},
        "datetime lat lon pressure", {"pressure"}, "f4", NAN_FILL, "");
    add("PLATFORM_N", "n", "number_of_obs", "number_of_observations", "1", range{0, 10000},
        "datetime lat lon pressure", {"pressure"}, "f4", NAN_FILL, "");
    // Time-series entries share the datetime dimension. PLATFORM_TIMESTAMP and DATETIME both use
    // short name datetime, and the header says define fails on a name already taken, so only one
    // of them fits in a given group. The same holds for the pressure, temp, flags, id and Es short
    // names that several keys share.
    add("PLATFORM_TIMESTAMP", "datetime", "", "", "", {}, "", {"datetime"}, "datetime", OFF, "");
    add("PLATFORM_PRESSURE", "pressure", "pressure", "sea_water_pressure_due_to_sea_water", "dbar",
        range{-10, 12000}, "datetime lat lon pressure", {"datetime"}, "f4", NAN_FILL, "");
    add("PLATFORM_BUOYANCY", "buoyancy", "platform_buoyancy", "", "counts", range{0, 1000},
        "datetime lat lon pressure", {"datetime"}, "f4", NAN_FILL, "");
    add("PLATFORM_SPEED", "speed", "platform_speed", "platform_speed_wrt_sea_water", "dbar s-1",
        range{0, 100}, "datetime lat lon pressure", {"datetime"}, "f4", NAN_FILL, "");
    // The wavelength axis is stored as f8 with filling off; the two-dimensional spectra below use
    // it as their second dimension.
    add("WAVELENGTH", "wavelength", "wavelength", "radiation_wavelength", "nm", range{100, 2000},
        "", {"wavelength"}, "f8", OFF, "");
    // Sample counters are u2. Per the header, NaN or an out-of-range value written to an integer
    // type becomes that type's netCDF default fill value; for example, 70000 into u2 does not
    // wrap.
    add("SAMPLE", "id", "sample_id", "", "", range{0, 10000}, "datetime lat lon depth",
        {"datetime"}, "u2", OFF, "");
    add("FRAME_COUNTER", "id", "sample_id", "", "", range{0, 10000}, "datetime lat lon depth",
        {"datetime"}, "u2", OFF, "");
    add("DATETIME", "datetime", "", "", "", {}, "", {"datetime"}, "datetime", OFF, "");
    add("PRES", "pressure", "pressure", "sea_water_pressure_due_to_sea_water", "dbar",
        range{-10, 12000}, "datetime lat lon pressure", {"datetime"}, "f4", NAN_FILL, "");
    add("DEPTH", "depth", "vertical_distance_below_the_surface", "depth", "m", range{-10, 12000},
        "datetime lat lon depth", {"datetime"}, "f4", NAN_FILL, "");
    add("TEMP_VELMAR", "temp", "temperature", "sea_water_temperature", "degree_C", range{-10, 100},
        "datetime lat lon depth", {"datetime"}, "f4", NAN_FILL, "");
    add("SAL_VELMAR", "sal", "practical_salinity", "sea_water_practical_salinity", "1e-3",
        range{0, 45}, "datetime lat lon depth", {"datetime"}, "f4", NAN_FILL, "");
    // HEADING is the only entry with a non-empty comment; its range of -180 to 360 admits both
    // signed and 0 to 360 headings.
    add("HEADING", "heading", "sensor_heading", "sensor_azimuth_angle", "degree", range{-180, 360},
        "datetime lat lon depth", {"datetime"}, "f4", NAN_FILL, "north");
    add("TILT_X", "tilt_x", "sensor_tilt_x", "sensor_view_angle", "degree", range{-180, 180},
        "datetime lat lon depth", {"datetime"}, "f4", NAN_FILL, "");
    add("TILT_Y", "tilt_y", "sensor_tilt_y", "sensor_view_angle", "degree", range{-180, 180},
        "datetime lat lon depth", {"datetime"}, "f4", NAN_FILL, "");
    add("TILT", "tilt", "sensor_tilt", "sensor_view_angle", "degree", range{0, 180},
        "datetime lat lon depth", {"datetime"}, "f4", NAN_FILL, "");
    add("INTTIME_LU", "int_time", "integration_time", "", "ms", range{11, 1920},
        "datetime lat lon depth", {"datetime"}, "f4", NAN_FILL, "");
    add("TEMP_SPEC", "temp_spec", "temperature_spectrophotometer", "", "degree_C", range{-30, 100},
        "datetime lat lon depth", {"datetime"}, "f4", NAN_FILL, "");
    add("FLAGS", "flags", "sample_flags", "quality_flag", "", std::nullopt,
        "datetime lat lon depth", {"datetime"}, "u4", OFF, "");
    // Two-dimensional spectra, datetime then wavelength. Spans passed to set hold every element
    // row after row, so 20 samples at 7 wavelengths need 140 values, the first 7 for the first
    // sample; any other length is a ValueError.
    add("LU", "lu", "upwelling_radiance",
        "surface_upwelling_radiance_per_unit_wavelength_in_sea_water", "uW cm-2 nm-1 sr-1",
        range{0, 100}, "datetime lat lon depth", {"datetime", "wavelength"}, "f4", NAN_FILL, "");
    add("LU_UNC", "lu_unc", "upwelling_radiance_uncertainty",
        "surface_upwelling_radiance_per_unit_wavelength_in_sea_water_standard_error",
        "uW cm-2 nm-1 sr-1", range{0, 100}, "datetime lat lon depth", {"datetime", "wavelength"},
        "f4", NAN_FILL, "");
    add("ES", "es", "downwelling_irradiance_in_air_cosine_collector",
        "downwelling_spherical_irradiance_per_unit_wavelength_in_sea_water", "uW cm-2 nm-1",
        range{0, 1000}, "datetime lat lon depth", {"datetime", "wavelength"}, "f4", NAN_FILL, "");
    add("ES_UNC", "es_unc", "downwelling_irradiance_in_air_cosine_collector_uncertainty",
        "downwelling_spherical_irradiance_per_unit_wavelength_in_sea_water_standard_error",
        "uW cm-2 nm-1", range{0, 1000}, "datetime lat lon depth", {"datetime", "wavelength"}, "f4",
        NAN_FILL, "");
    add("ED", "ed", "downwelling_irradiance_in_water_cosine_collector",
        "downwelling_spherical_irradiance_per_unit_wavelength_in_sea_water", "uW cm-2 nm-1",
        range{0, 1000}, "datetime lat lon depth", {"datetime", "wavelength"}, "f4", NAN_FILL, "");
    add("ED_UNC", "ed_unc", "downwelling_irradiance_in_water_cosine_collector_uncertainty",
        "downwelling_spherical_irradiance_per_unit_wavelength_in_sea_water_standard_error",
        "uW cm-2 nm-1", range{0, 1000}, "datetime lat lon depth", {"datetime", "wavelength"}, "f4",
        NAN_FILL, "");
    // Ancillary entries are scalars, except the Es pair, which is a wavelength vector with no time
    // dimension.
    add("ANC_DATETIME", "datetime", "datetime_surface_obs", "", "", {}, "", {}, "datetime",
        NAN_FILL, "");
    add("ANC_DEPTH", "depth", "vertical_distance_below_the_surface", "depth", "m",
        range{-10, 12000}, "datetime lat lon depth", {}, "f4", NAN_FILL, "");
    add("ANC_DEPTH_SD", "depth_sd", "vertical_distance_below_the_surface_standard_deviation",
        "depth_standard_error", "m", range{-10, 12000}, "datetime lat lon depth", {}, "f4",
        NAN_FILL, "");
    add("ANC_TEMPERATURE", "temperature", "temperature_in_mixed_layer", "sea_water_temperature",
        "degree_C", range{-10, 100}, "datetime_surface lat lon depth", {}, "f4", NAN_FILL, "");
    add("ANC_SALINITY", "salinity", "practical_salinity_in_mixed_layer",
        "sea_water_practical_salinity", "1e-3", range{0, 45}, "datetime_surface lat lon depth", {},
        "f4", NAN_FILL, "");
    add("ANC_ES", "Es", "downwelling_irradiance",
        "downwelling_spherical_irradiance_per_unit_wavelength_in_sea_water", "uW cm-2 nm-1",
        range{0, 1000}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("ANC_ES_UNC", "Es_unc", "downwelling_irradiance_uncertainty",
        "downwelling_spherical_irradiance_per_unit_wavelength_in_sea_water_standard_error",
        "uW cm-2 nm-1", range{0, 1000}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("ANC_MERRA2_ATM_PRESSURE", "merra2_atm_pressure", "atmospheric_pressure",
        "air_pressure_at_mean_sea_level", "hPa", range{900, 1100}, "datetime lat lon", {}, "f4",
        NAN_FILL, "");
    add("ANC_MERRA2_HUMIDITY", "merra2_humidity", "10-meter_specific_humidity", "specific_humidity",
        "kg kg-1", range{0, 1}, "datetime lat lon", {}, "f4", NAN_FILL, "");
    add("ANC_MERRA2_AIR_TEMPERATURE", "merra2_air_temperature", "10-meter_air_temperature",
        "air_temperature", "K", range{230, 375}, "datetime lat lon", {}, "f4", NAN_FILL, "");
    add("ANC_MERRA2_WIND_SPD", "merra2_wind_spd", "wind_speed", "wind_speed", "m s-1",
        range{0, 125}, "datetime lat lon", {}, "f4", NAN_FILL, "");
    add("ANC_MERRA2_WIND_DIR", "merra2_wind_dir", "wind_to_direction", "wind_to_direction",
        "degree", range{0, 360}, "datetime lat lon", {}, "f4", NAN_FILL, "");
    // The ozone and aerosol entries pass {} for the range, leaving valid_range empty.
    add("ANC_MERRA2_TO3", "merra2_to3", "total_column_ozone",
        "equivalent_thickness_at_stp_of_atmosphere_ozone_content", "Dobson Units", {},
        "datetime lat lon", {}, "f4", NAN_FILL, "");
    add("ANC_MERRA2_TOTAL_EXT_AOT_550", "merra2_total_ext_aot_550",
        "total_aerosol_extinction_aot_550nm",
        "volume_extinction_angstrom_exponent_in_air_due_to_ambient_aerosol_particles", "1", {},
        "datetime lat lon", {}, "f4", NAN_FILL, "");
    add("ANC_MERRA2_TOTAL_SCA_AOT_550", "merra2_total_sca_aot_550",
        "total_aerosol_scattering_aot_550nm",
        "angstrom_exponent_of_volume_backwards_scattering_in_air_due_to_ambient_aerosol_particles",
        "1", {}, "datetime lat lon", {}, "f4", NAN_FILL, "");
    add("ANC_MERRA2_TOTAL_AER_ANGSTROM", "merra2_total_aer_angstrom", "total_aerosol_angstrom",
        "angstrom_exponent_of_ambient_aerosol_in_air", "1", {}, "datetime lat lon", {}, "f4",
        NAN_FILL, "");
    add("ANC_MERRA2_AOD550", "merra2_aodana", "aerosol_optical_depth_analysis_550",
        "optical_thickness_of_atmosphere_layer_due_to_ambient_aerosol_particles", "1", {},
        "datetime lat lon", {}, "f4", NAN_FILL, "");
    // Processed entries are one spectrum per profile along wavelength; the quality scores and
    // chlorophyll at the end are scalars.
    add("P_LU", "Lu", "upwelling_radiance_at_measurement_depth",
        "surface_upwelling_radiance_per_unit_wavelength_in_sea_water", "uW cm-2 nm-1 sr-1",
        range{0, 100}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_LU_UNC", "Lu_unc", "upwelling_radiance_at_measurement_depth_uncertainty",
        "surface_upwelling_radiance_per_unit_wavelength_in_sea_water_standard_error",
        "uW cm-2 nm-1 sr-1", range{0, 100}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    // The attenuation coefficients allow a lower bound of -1, unlike the radiances, which start at
    // 0.
    add("P_KL", "Kl", "diffuse_attenuation_coefficient_of_upwelling_radiative_flux", "", "m-1",
        range{-1, 10}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_KL_UNC", "Kl_unc",
        "diffuse_attenuation_coefficient_of_upwelling_radiative_flux_standard_error", "", "m-1",
        range{-1, 10}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_LU0M", "Lu0m", "upwelling radiance just beneath the surface (best estimate)",
        "surface_upwelling_radiance_per_unit_wavelength_in_sea_water", "uW cm-2 nm-1 sr-1",
        range{0, 100}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_LU0M_UNC", "Lu0m_unc",
        "uncertainty of upwelling radiance just beneath the surface (best estimate)",
        "surface_upwelling_radiance_per_unit_wavelength_in_sea_water_standard_error",
        "uW cm-2 nm-1 sr-1", range{0, 100}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_LU0MF", "Lu0mf", "upwelling radiance just beneath the surface (from profile fit)",
        "surface_upwelling_radiance_per_unit_wavelength_in_sea_water", "uW cm-2 nm-1 sr-1",
        range{0, 100}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_LU0MF_UNC", "Lu0mf_unc",
        "uncertainty of upwelling radiance just beneath the surface (from profile fit)",
        "surface_upwelling_radiance_per_unit_wavelength_in_sea_water_standard_error",
        "uW cm-2 nm-1 sr-1", range{0, 100}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_LW", "Lw", "upwelling_radiance_just_above_the_surface",
        "surface_upwelling_radiance_per_unit_wavelength_in_air", "uW cm-2 nm-1 sr-1", range{0, 100},
        "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_LW_UNC", "Lw_unc", "upwelling_radiance_just_above_the_surface_uncertainty",
        "surface_upwelling_radiance_per_unit_wavelength_in_air_standard_error", "uW cm-2 nm-1 sr-1",
        range{0, 100}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_ES", "Es", "modelled_solar_irradiance", "solar_irradiance_per_unit_wavelength",
        "uW cm-2 nm-1", range{0, 100}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_RRS", "Rrs", "remote_sensing_reflectance", "", "sr-1", range{0, 100}, "datetime lat lon",
        {"wavelength"}, "f4", NAN_FILL, "");
    add("P_RRS_UNC", "Rrs_unc", "remote_sensing_reflectance_uncertainty", "", "sr-1", range{0, 100},
        "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_NLW", "nLw", "normalized_water-leaving_radiance", "", "uW cm-2 nm-1 sr-1", range{0, 100},
        "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_NLW_UNC", "nLw_unc", "normalized_water-leaving_radiance_uncertainty", "",
        "uW cm-2 nm-1 sr-1", range{0, 100}, "datetime lat lon", {"wavelength"}, "f4", NAN_FILL, "");
    add("P_QWIP_SCORE", "qwip_score", "quality_water_index_polynomial_score", "", "", range{0, 1},
        "datetime lat lon", {}, "f4", NAN_FILL, "");
    add("P_WEI_QA_SCORE", "wei_qa_score", "quality_assurance_of_Rrs_spectra", "", "", range{0, 1},
        "datetime lat lon", {}, "f4", NAN_FILL, "");
    add("P_CHLOR_A", "chlor_a", "chlorophyll_a_concentration",
        "mass_concentration_of_chlorophyll_a_in_sea_water", "kg m-3", range{0, 1},
        "datetime lat lon", {}, "f4", NAN_FILL, "");
    // Must run after every add: at throws std::out_of_range for a missing key, and describe_flags
    // replaces the std::nullopt ranges given above.
    describe_flags<VelmarIntegrity>(table.at("PLATFORM_DATA_INTEGRITY"));
    describe_flags<CorvexIntegrity>(table.at("INSTRUMENT_DATA_INTEGRITY"));
    describe_flags<ProfileFlags>(table.at("PROFILE_FLAGS"));
    describe_flags<SampleFlag>(table.at("FLAGS"));
    return table;
}

} // namespace

// Table is an alias for the same std::map type the header declares extern, so this definition
// matches that declaration.
const Table CF_VARIABLES = build_table();

// The std::less<> comparator lets find compare the string_view against keys without building a
// std::string; the returned reference points into the static table.
const CFVariable& cf_variable(std::string_view key) {
    const auto it = CF_VARIABLES.find(key);
    // An unknown key raises selkora::IndexError naming it, for example "No netCDF variable FOO".
    if (it == CF_VARIABLES.end())
        throw selkora::IndexError("No netCDF variable " + std::string(key));
    return it->second;
}

} // namespace corvex
