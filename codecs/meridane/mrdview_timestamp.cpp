/*
 * Converts between seconds since 1970 UTC and the 7-byte stamp. Encoding truncates the time to
 * whole milliseconds, splits it into a day and a time of day, and packs both numbers big-endian.
 * Decoding reads the two big-endian integers and checks their ranges and the calendar, giving
 * whole milliseconds. decode_mrdview_timestamp then turns those milliseconds into seconds.
 */
#include "codecs/meridane/mrdview_timestamp.h"

#include "common/errors.h"
#include "common/utc_time.h"

#include <date/date.h>

#include <chrono>
#include <cmath>
#include <string>

namespace meridane {
namespace {

using Millis = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

// Reads `count` bytes starting at `from`, first byte most significant.
std::uint32_t big_endian(std::string_view bytes, std::size_t from, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = from; i < from + count; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

} // namespace

MrdViewTimestamp encode_mrdview_timestamp(double seconds) {
    if (!std::isfinite(seconds))
        throw selkora::ValueError("Time cannot be written as a timestamp");
    // Truncated like the products' time text, so a frame's stamp and its row agree.
    const Millis t{std::chrono::milliseconds(selkora::utc_whole_millis(seconds))};
    const auto day = date::floor<date::days>(t);
    const date::year_month_day ymd(day);
    const int year = static_cast<int>(ymd.year());
    if (year < 1000 || year > 9999)
        throw selkora::ValueError("Time cannot be written as a timestamp");
    // 1 January is day 1. For example, 1 February 2021 gives day 32 and date_number 2021032.
    const auto day_of_year = (day - date::sys_days(ymd.year() / 1 / 1)).count() + 1;
    const auto time = date::make_time(t - day);
    const std::uint32_t date_number = static_cast<std::uint32_t>(year * 1000 + day_of_year);
    // For example, 13:45:07.250 gives 130000000 + 4500000 + 7000 + 250 = 134507250.
    const std::uint32_t time_number = static_cast<std::uint32_t>(
        time.hours().count() * 10000000 + time.minutes().count() * 100000 +
        time.seconds().count() * 1000 + time.subseconds().count());
    return {
        static_cast<std::uint8_t>(date_number >> 16), static_cast<std::uint8_t>(date_number >> 8),
        static_cast<std::uint8_t>(date_number),       static_cast<std::uint8_t>(time_number >> 24),
        static_cast<std::uint8_t>(time_number >> 16), static_cast<std::uint8_t>(time_number >> 8),
        static_cast<std::uint8_t>(time_number)};
}

std::optional<double> decode_mrdview_timestamp(std::string_view bytes) {
    const auto millis = decode_mrdview_timestamp_millis(bytes);
    if (!millis)
        return std::nullopt;
    // Whole seconds and the milliseconds apart, so the seconds are as near the stamp as a
    // double can be.
    const std::int64_t seconds = *millis / 1000 - (*millis % 1000 < 0);
    return static_cast<double>(seconds) + static_cast<double>(*millis - seconds * 1000) / 1000.0;
}

std::optional<std::int64_t> decode_mrdview_timestamp_millis(std::string_view bytes) {
    const std::uint32_t date_number = big_endian(bytes, 0, 3);
    // Read as signed, so four bytes with the top bit set give a negative number that is rejected.
    const auto time_number = static_cast<std::int32_t>(big_endian(bytes, 3, 4));
    // The date holds seven digits, the time at most nine (leading zeros are not stored).
    if (date_number < 1000001 || date_number > 9999366 || time_number < 0 ||
        time_number > 235959999)
        return std::nullopt;
    const int year = static_cast<int>(date_number / 1000);
    const unsigned day_of_year = date_number % 1000;
    const date::year y{year};
    // Day 366 is accepted only in leap years; day 0 is always rejected.
    if (day_of_year < 1 || day_of_year > (y.is_leap() ? 366u : 365u))
        return std::nullopt;
    const int hours = time_number / 10000000;
    const int minutes = time_number / 100000 % 100;
    const int secs = time_number / 1000 % 100;
    const int millis = time_number % 1000;
    // Within the range above, minutes or seconds can still read 60 to 99. For example, time
    // 126000000 has minutes 60 and is rejected.
    if (hours > 23 || minutes > 59 || secs > 59)
        return std::nullopt;
    const auto day = date::sys_days(y / 1 / 1) + date::days(day_of_year - 1);
    const std::int64_t day_seconds = day.time_since_epoch().count() * std::int64_t{86400};
    // For example, date 1970001 with time 0 gives 0.
    return (day_seconds + hours * 3600 + minutes * 60 + secs) * 1000 + millis;
}

} // namespace meridane
