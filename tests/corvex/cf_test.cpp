// CF pieces: the variable table, time units and ISO times, and the float's data from its files.
#include "common/errors.h"
#include "corvex/cf_time.h"
#include "corvex/cf_variables.h"
#include "corvex/velmar_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvex {
namespace {

// In nanoseconds since the epoch, 1,710,495,005 s is 9 h 30 min 5 s past a UTC midnight, and
// several cases below build on that.
constexpr TimeNs UDT = 1'710'495'005'000'000'000; // 2024-03-15T09:30:05Z
constexpr TimeNs SECOND = 1'000'000'000;

TEST(CfVariables, TableEntries) {
    // The table has 81 entries, so any change to its size must update this count.
    EXPECT_EQ(CF_VARIABLES.size(), 81u);
    const CFVariable& lu_unc = cf_variable("LU_UNC");
    EXPECT_EQ(lu_unc.short_name, "lu_unc");
    EXPECT_EQ(lu_unc.standard_name,
              "surface_upwelling_radiance_per_unit_wavelength_in_sea_water_standard_error");
    EXPECT_EQ(lu_unc.units, "uW cm-2 nm-1 sr-1");
    EXPECT_EQ(lu_unc.dimensions, (std::vector<std::string>{"datetime", "wavelength"}));
    // SAMPLE and FRAME_COUNTER share one short name.
    EXPECT_EQ(cf_variable("SAMPLE").short_name, cf_variable("FRAME_COUNTER").short_name);
    EXPECT_EQ(cf_variable("P_LU0M").long_name,
              "upwelling radiance just beneath the surface (best estimate)");
    EXPECT_EQ(cf_variable("HEADING").comment, "north");
    EXPECT_EQ(cf_variable("ANC_MERRA2_AOD550").short_name, "merra2_aodana");
    EXPECT_EQ(cf_variable("DATETIME").dtype, "datetime");
    EXPECT_THROW(cf_variable("NOPE"), selkora::IndexError);
}

TEST(CfVariables, FlagVariablesAndTheMendedEntries) {
    const CFVariable& flags = cf_variable("FLAGS");
    EXPECT_EQ(flags.dtype, "u4");
    EXPECT_EQ(flags.fill_value, FillValue(false)) << "no fill value: unflagged samples are 0";
    // Seven single-bit masks, 1 through 64, add up to 127, the top of the valid range.
    EXPECT_EQ(flags.flag_masks, (std::vector<std::int64_t>{1, 2, 4, 8, 16, 32, 64}));
    EXPECT_EQ(flags.valid_range, (std::pair<double, double>{0, 127}));
    EXPECT_EQ(cf_variable("PROFILE_FLAGS").flag_meanings.substr(0, 12), "missing_cal ");
    EXPECT_EQ(cf_variable("INSTRUMENT_DATA_INTEGRITY").flag_masks.size(), 14u);
    for (const char* tilt : {"TILT_X", "TILT_Y"})
        EXPECT_EQ(cf_variable(tilt).valid_range, (std::pair<double, double>{-180, 180}));
    EXPECT_EQ(cf_variable("TILT").valid_range, (std::pair<double, double>{0, 180}));
    EXPECT_EQ(cf_variable("INTTIME_LU").units, "ms");
    EXPECT_EQ(cf_variable("INTTIME_LU").valid_range, (std::pair<double, double>{11, 1920}));
}

TEST(CfTime, UnitsAndCalendars) {
    struct Case {
        double value;
        const char* units;
        TimeNs expected;
    };
    // In the days case, 0.5 days after the midnight that starts UDT's day is noon: UDT minus its 9
    // h and 1805 s past midnight, plus 12 h. A +01:00 offset puts the reference an hour before the
    // epoch in UTC, so 3600 s lands exactly on 0. Going -1.5 minutes from 120 s after the epoch
    // gives 120 - 90 = 30 s.
    const Case cases[] = {
        {1710495005.123456, TIME_UNITS, UDT + 123'456'000},
        {0.5, "days since 2024-03-15",
         UDT - 9 * 3600 * SECOND - 1805 * SECOND + 12 * 3600 * SECOND},
        {0.5, "hours since 2024-03-15 09:00:00", UDT - 5 * SECOND},
        {3600, "seconds since 1970-01-01T00:00:00+01:00", 0},
        {-1.5, "minutes since 1970-01-01T00:02:00Z", 30 * SECOND},
        {1500, "milliseconds since 2024-03-15T09:30:05Z", UDT + 1500 * 1'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_from_units(c.value, c.units, "standard"), c.expected) << c.units;
    // NaN, and a value too large for the nanosecond range, both give NAT instead of throwing.
    EXPECT_EQ(time_from_units(std::nan(""), TIME_UNITS, ""), NAT);
    EXPECT_EQ(time_from_units(1e300, TIME_UNITS, "gregorian"), NAT);
    // An unknown unit, a word other than "since" and the noleap calendar are all refused with
    // ValueError.
    EXPECT_THROW(time_from_units(0, "fortnights since 1970-01-01", ""), selkora::ValueError);
    EXPECT_THROW(time_from_units(0, "seconds after 1970-01-01", ""), selkora::ValueError);
    EXPECT_THROW(time_from_units(0, TIME_UNITS, "noleap"), selkora::ValueError);
}

TEST(CfTime, IsoTexts) {
    EXPECT_EQ(parse_iso_time("2024-03-15T09:30:05.123456Z"), UDT + 123'456'000);
    EXPECT_EQ(parse_iso_time("2024-03-15T09:30:05+00:00"), UDT);
    // A space separator and an offset without a colon are accepted; subtracting the +0100 offset
    // from 10:30:05 gives UDT.
    EXPECT_EQ(parse_iso_time("2024-03-15 10:30:05+0100"), UDT);
    // A date alone is read as its UTC midnight.
    EXPECT_EQ(parse_iso_time("2024-03-15"), UDT - (9 * 3600 + 1805) * SECOND);
    // Bad texts return nullopt rather than throwing. They include a day past the month's end, an
    // hour of 25 and a decimal point with no digits after it.
    for (const char* bad : {"", "2024-13-01", "2024-02-30", "2024-03-15T25:00", "2024-03-15X",
                            "2024-03-15T09:30:05.Z", "yesterday"})
        EXPECT_EQ(parse_iso_time(bad), std::nullopt) << bad;
}

TEST(VelmarData, FromTheFloatsFiles) {
    VelmarMessage msg;
    msg.dt_gps_fix = UDT + 700 * SECOND;
    msg.lat = 21.5;
    msg.lon = -158.25;
    msg.obs["p"] = {10.0, 20.0};
    msg.dt_terminated = UDT + 900 * SECOND;
    VelmarLog log;
    // SomethingElse is ignored, and none of these entries fills datetime_crvx_start, so it stays
    // NAT.
    log.timing = {{"TimeStartProfile", UDT - 3600 * SECOND},
                  {"TimeSurfaceProfile", UDT + 600 * SECOND},
                  {"TimeStopCorvexProfile", UDT + 500 * SECOND},
                  {"SomethingElse", UDT}};
    log.pos.timestamp = {UDT};
    log.pos.pressure = {100.0};
    log.pos.buoyancy = {250.0};
    log.pos.speed = {0.1};
    const VelmarData data = VelmarData::from_files(msg, log);
    // The GPS fix and end times come from the message; the start, surface and Corvex stop times
    // come from the log.
    EXPECT_EQ(data.datetime_gps_fix, msg.dt_gps_fix);
    EXPECT_EQ(data.datetime_end, msg.dt_terminated);
    EXPECT_EQ(data.datetime_start, UDT - 3600 * SECOND);
    EXPECT_EQ(data.datetime_surface, UDT + 600 * SECOND);
    EXPECT_EQ(data.datetime_crvx_start, NAT);
    EXPECT_EQ(data.datetime_crvx_stop, UDT + 500 * SECOND);
    EXPECT_EQ(data.latitude, 21.5);
    EXPECT_EQ(data.obs, msg.obs);
    EXPECT_EQ(data.pos, log.pos);
    EXPECT_FALSE(data.empty());

    EXPECT_TRUE(VelmarData::from_files(std::nullopt, std::nullopt).empty());
    // The surface time counts; the log's other times and its position table do not.
    EXPECT_FALSE(VelmarData::from_files(std::nullopt, log).empty());
    log.timing.erase("TimeSurfaceProfile");
    EXPECT_TRUE(VelmarData::from_files(std::nullopt, log).empty());
    // A message alone is enough to make the data non-empty.
    EXPECT_FALSE(VelmarData::from_files(msg, std::nullopt).empty());
}

} // namespace
} // namespace corvex
