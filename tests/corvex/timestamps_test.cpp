/*
 * Tests the Corvex time helpers. It converts a year-and-day-of-year date plus decimal hours to a
 * time, and finds the overall time span across head tables keyed by name. It also checks that
 * fix_timestamp leaves tables alone when there is nothing to correct.
 */
#include "corvex/timestamps.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvex {
namespace {

TEST(Timestamps, DecimalHoursOnADayOfTheYear) {
    // 2021032 is year 2021, day 32 (1 February), and 13.5 hours is 13:30. 2020366 is the last day
    // of leap year 2020, and 0.999 h = 3596.4 s gives 23:59:56.4.
    EXPECT_EQ(format_time(timestamp_to_datetime(2021032, 13.5)), "2021-02-01T13:30:00.000000Z");
    EXPECT_EQ(format_time(timestamp_to_datetime(2020366, 23.999)), "2020-12-31T23:59:56.400000Z");
    // An hour of exactly 24, a negative or NaN hour, and the years 1500 and 2262 all give NAT
    // instead of throwing.
    for (const auto& [date, time] : std::vector<std::pair<double, double>>{
             {2021032, 24.0}, {2021032, -1}, {2021032, std::nan("")}, {1500001, 1}, {2262001, 1}})
        EXPECT_EQ(timestamp_to_datetime(date, time), NAT) << date << " " << time;
}

TEST(Timestamps, CoverageOfNewestFirstLuTablesAndTheMastSensor) {
    FrameTables tables;
    // Builds a table with one row per time, then puts the times in a Time-typed DATETIME column at
    // index 0.
    const auto with_times = [](std::vector<TimeNs> times) {
        FrameTable t;
        for (std::size_t i = 0; i < times.size(); ++i)
            t.append_row();
        t.insert_column(0, "DATETIME", ColumnType::Time).ints = std::move(times);
        return t;
    };
    // prt and stb are stored newest first, crn oldest first. The NAT in stb must be skipped, so
    // the span is 10 to 60, both taken from crn.
    tables["prt"] = with_times({50, 40, 30});
    tables["stb"] = with_times({55, NAT, 20});
    tables["crn"] = with_times({10, 60});
    EXPECT_EQ(time_coverage(tables), (std::pair<TimeNs, TimeNs>{10, 60}));
    // A head other than prt, stb or crn makes the whole call throw, even though the known heads
    // alone give a span.
    tables["other"] = with_times({1});
    try {
        time_coverage(tables);
        FAIL() << "no error";
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "Head other not supported.");
    }
}

TEST(Timestamps, NothingToFixWithoutLuTablesOrWhenTheClockWasSet) {
    FrameTables tables;
    FrameTable crn;
    crn.append_row();
    crn.insert_column(0, "DATETIME", ColumnType::Time).ints = {5};
    tables["crn"] = crn;
    // With only a crn table there is nothing to fix, and the call must not throw.
    EXPECT_NO_THROW(fix_timestamp(tables, "r"));
    FrameTable prt = crn;
    prt.at("DATETIME");
    // A prt time of 1.6e9 seconds counts as a clock that was set, so fix_timestamp must leave it
    // unchanged.
    prt.find("DATETIME")->ints = {seconds_to_time(1.6e9)};
    tables["prt"] = prt;
    fix_timestamp(tables, "r");
    EXPECT_EQ(tables.find("prt")->at("DATETIME").ints[0], seconds_to_time(1.6e9));
}

} // namespace
} // namespace corvex
