/*
 * Converts instrument time fields to nanoseconds since 1970 UTC, and moves Lu tables whose clock
 * reads 1970 onto the irradiance tables' clock. Each conversion passes through year_in_range, so a
 * result outside the whole years 1678 to 2261 becomes NAT instead of a wrapped number.
 * fix_timestamp and time_coverage read only a DATETIME column of time type, so they need
 * format_timestamp to have run first. Lu tables are read with their first row as the newest time,
 * and irradiance tables with their last row as the newest.
 */
#include "corvex/timestamps.h"

#include "common/diag_log.h"
#include "common/errors.h"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace corvex {
namespace {

using namespace std::chrono;

// The whole years that int64 nanoseconds around 1970 can hold; year_in_range includes both ends.
constexpr int FIRST_YEAR = 1678;
constexpr int LAST_YEAR = 2261;
constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;

// Nanoseconds at midnight UTC on 1 January of `year`; for 1971 that is 365 * 86400 * 1e9 =
// 3.1536e16.
TimeNs days_since_epoch_ns(int year) {
    const auto day = date::sys_days(date::year{year} / 1 / 1);
    return static_cast<TimeNs>(day.time_since_epoch().count()) * 86400 * NS_PER_SECOND;
}

// NAT is rejected before the bounds are tested; the upper bound is 1 January of the year after
// LAST_YEAR, exclusive.
bool year_in_range(TimeNs time) {
    return time != NAT && time >= days_since_epoch_ns(FIRST_YEAR) &&
           time < days_since_epoch_ns(LAST_YEAR + 1);
}

// Null when DATETIME is missing or has another type, so tables not yet through format_timestamp
// give no times.
const AuxColumn* time_column(const FrameTable& table) {
    const AuxColumn* column = table.find("DATETIME");
    return column && column->type == ColumnType::Time ? column : nullptr;
}

std::optional<TimeNs> first_time(const FrameTable& table) {
    if (const AuxColumn* column = time_column(table))
        for (const TimeNs t : column->ints)
            if (t != NAT)
                return t;
    return std::nullopt;
}

std::optional<TimeNs> last_time(const FrameTable& table) {
    if (const AuxColumn* column = time_column(table))
        for (auto it = column->ints.rbegin(); it != column->ints.rend(); ++it)
            if (*it != NAT)
                return *it;
    return std::nullopt;
}

void check_key(std::string_view key) {
    if (!is_lu_table_key(key) && !is_irradiance_table_key(key))
        throw selkora::ValueError("Head " + std::string(key) + " not supported.");
}

// Flooring to whole days puts times before 1970 in the right year; for example, -1 ns gives 1969.
int year_of(TimeNs time) {
    const auto day = date::floor<date::days>(sys_time<nanoseconds>(nanoseconds(time)));
    return static_cast<int>(date::year_month_day(day).year());
}

// Replaces `from` columns with a first column DATETIME computed row by row.
template <typename Compute>
void replace_with_datetime(FrameTable& table, std::initializer_list<const char*> from,
                           Compute compute) {
    // All times are computed before any column is removed, because the compute lambdas read the
    // source columns through pointers taken before this call.
    std::vector<TimeNs> times(table.rows());
    for (std::size_t r = 0; r < table.rows(); ++r)
        times[r] = compute(r);
    for (const char* key : from)
        table.remove_column(key);
    table.insert_column(0, "DATETIME", ColumnType::Time).ints = std::move(times);
}

} // namespace

// Example: 1.5 s truncates to 1, and llround(0.5 * 1e9) is added, giving 1500000000 ns; -1.5 s
// gives -1e9 - 5e8 = -1.5e9 ns.
TimeNs seconds_to_time(double seconds) {
    if (!std::isfinite(seconds))
        return NAT;
    const double whole = std::trunc(seconds);
    // Int64 nanoseconds hold at most about 9.22e9 s, so larger whole seconds are refused before
    // the multiplication.
    if (whole < -9.2e9 || whole > 9.2e9)
        return NAT;
    const auto time = static_cast<TimeNs>(whole) * NS_PER_SECOND +
                      static_cast<TimeNs>(std::llround((seconds - whole) * 1e9));
    return year_in_range(time) ? time : NAT;
}

TimeNs millis_to_time(std::int64_t millis) {
    // 9.2e12 ms times 1e6 is 9.2e18 ns, which is below the int64 maximum, so the multiplication
    // below cannot overflow.
    constexpr std::int64_t LIMIT = 9'200'000'000'000; // about the years 1678 to 2261
    if (millis < -LIMIT || millis > LIMIT)
        return NAT;
    const TimeNs time = millis * 1'000'000;
    return year_in_range(time) ? time : NAT;
}

std::optional<double> time_to_seconds(TimeNs time) {
    if (time == NAT)
        return std::nullopt;
    // Whole seconds and the remainder are converted separately so the double keeps the sub-second
    // digits; both parts carry the sign, so -1.5e9 ns gives -1 + -0.5.
    return static_cast<double>(time / NS_PER_SECOND) +
           static_cast<double>(time % NS_PER_SECOND) / 1e9;
}

std::string format_time(TimeNs time) {
    if (time == NAT)
        return {};
    // Flooring to microseconds makes %S print six fractional digits, and it moves negative times
    // downward.
    const sys_time<microseconds> t{
        duration_cast<microseconds>(floor<microseconds>(nanoseconds(time)))};
    return date::format("%Y-%m-%dT%H:%M:%SZ", t);
}

// Example: date 2021032 and time 13.5 give year 2021 and days 31; hour is 13, minute is fmod(810,
// 60) = 30, second is fmod(48600, 60) = 0 and micro is 0, so the result is 2021-02-01T13:30:00Z.
TimeNs timestamp_to_datetime(double date_number, double time) {
    if (!std::isfinite(time) || !std::isfinite(date_number) || time < 0 || time >= 24)
        return NAT;
    const double year = std::trunc(date_number / 1000);
    if (year < FIRST_YEAR || year > LAST_YEAR)
        return NAT;
    const auto hour = static_cast<std::int64_t>(time);
    const auto minute = static_cast<std::int64_t>(std::fmod(time * 60, 60));
    const auto second = static_cast<std::int64_t>(std::fmod(time * 3600, 60));
    const auto micro = static_cast<std::int64_t>(std::fmod(time * 3600000000.0, 1000000));
    // Day 1 of the year is offset 0. A day number past the year's end rolls into the next year,
    // and only year_in_range bounds the result.
    const double days = date_number - 1000 * year - 1;
    if (std::abs(days) > 1e6)
        return NAT;
    const TimeNs result = days_since_epoch_ns(static_cast<int>(year)) +
                          static_cast<TimeNs>(days * 86400) * NS_PER_SECOND +
                          ((hour * 60 + minute) * 60 + second) * NS_PER_SECOND + micro * 1000;
    return year_in_range(result) ? result : NAT;
}

void format_timestamp(FrameTables& tables) {
    for (auto& [key, table] : tables) {
        if (table.empty())
            continue;
        const AuxColumn* date = table.find("DATEFIELD");
        const AuxColumn* time = table.find("TIMEFIELD");
        const AuxColumn* sec = table.find("TIME_SEC");
        const AuxColumn* usec = table.find("TIME_USEC");
        const AuxColumn* timer = table.find("TIMER");
        // The first matching set wins, so a table holding both DATEFIELD/TIMEFIELD and
        // TIME_SEC/TIME_USEC is converted from the first set and keeps the second.
        if (date && time) {
            replace_with_datetime(table, {"DATEFIELD", "TIMEFIELD"}, [&](std::size_t r) {
                return timestamp_to_datetime(date->number(r), time->number(r));
            });
        } else if (sec && usec) {
            replace_with_datetime(table, {"TIME_SEC", "TIME_USEC"}, [&](std::size_t r) {
                const TimeNs t = static_cast<TimeNs>(sec->number(r)) * NS_PER_SECOND +
                                 static_cast<TimeNs>(usec->number(r)) * 1000;
                return year_in_range(t) ? t : NAT;
            });
        } else if (timer) {
            replace_with_datetime(table, {"TIMER"},
                                  [&](std::size_t r) { return seconds_to_time(timer->number(r)); });
        }
    }
}

// A key can satisfy both predicates. Callers test this one first, so such a key counts as Lu.
bool is_lu_table_key(std::string_view key) {
    return key.find('Z') != std::string_view::npos || key == "prt" || key == "stb";
}

bool is_irradiance_table_key(std::string_view key) {
    return key.starts_with("MRDDI4") || key == "crn";
}

void fix_timestamp(FrameTables& tables, std::string_view reference,
                   const std::function<void(const std::string&)>& notify) {
    // lu_time ends as the latest first row among the Lu tables. irradiance_time ends as the last
    // row of whichever irradiance table with a time comes last in iteration order.
    std::optional<TimeNs> lu_time;
    std::optional<TimeNs> irradiance_time;
    bool any_lu = false;
    for (const auto& [key, table] : tables) {
        check_key(key);
        if (is_lu_table_key(key)) {
            any_lu = true;
            if (const auto t = first_time(table); t && (!lu_time || *t > *lu_time))
                lu_time = t;
        } else if (const auto t = last_time(table)) {
            irradiance_time = t;
        }
    }
    // Nothing changes unless that latest Lu time is still in 1970.
    if (!any_lu || !lu_time || year_of(*lu_time) != 1970)
        return;
    const auto log = selkora::diag::get("Corvex");
    // Without a usable irradiance time there is nothing to shift to, so the problem is reported
    // and the tables are left untouched.
    if (!irradiance_time || year_of(*irradiance_time) == 1970) {
        const std::string message =
            fmt::format("{}: Unable to correct Corvex Lu timestamps {}, invalid QUILLET timestamp.",
                        reference, format_time(*lu_time));
        log->critical(message);
        if (notify)
            notify(message);
        return;
    }
    // Example: a Lu row at 1970-01-01T00:10:00 and irradiance ending at 2021-02-01T13:30:00 give a
    // shift that lands that row on 13:30:00; every other Lu row moves by the same amount.
    const TimeNs shift = *irradiance_time - *lu_time;
    std::optional<TimeNs> new_first;
    for (auto& [key, table] : tables) {
        if (!is_lu_table_key(key))
            continue;
        if (AuxColumn* column = table.find("DATETIME"); column && column->type == ColumnType::Time)
            for (TimeNs& t : column->ints)
                if (t != NAT)
                    t += shift;
        // After shifting, this takes the first row of the first Lu table in iteration order; it is
        // used only in the message.
        if (const auto t = first_time(table); t && !new_first)
            new_first = t;
    }
    const std::string message = fmt::format("{}: Correct Corvex Lu timestamps to {}", reference,
                                            format_time(new_first.value_or(NAT)));
    log->info(message);
    if (notify)
        notify(message);
}

std::pair<TimeNs, TimeNs> time_coverage(const FrameTables& tables) {
    std::optional<TimeNs> start;
    std::optional<TimeNs> end;
    const auto earliest = [](std::optional<TimeNs>& into, std::optional<TimeNs> t) {
        if (t && (!into || *t < *into))
            into = t;
    };
    const auto latest = [](std::optional<TimeNs>& into, std::optional<TimeNs> t) {
        if (t && (!into || *t > *into))
            into = t;
    };
    for (const auto& [key, table] : tables) {
        check_key(key);
        // Lu rows run newest first, so a Lu table's last row is its earliest and its first row is
        // its latest; irradiance tables run the other way.
        if (is_lu_table_key(key)) {
            earliest(start, last_time(table));
            latest(end, first_time(table));
        } else {
            earliest(start, first_time(table));
            latest(end, last_time(table));
        }
    }
    return {start.value_or(NAT), end.value_or(NAT)};
}

} // namespace corvex
