/*
 * Parses ISO 8601 date-times into nanosecond TimeNs counts, and converts numbers in CF "unit since
 * epoch" units to TimeNs. The small readers share a cursor `at` that they advance through the
 * text. Each parsing step returns nullopt at the first character that does not fit.
 * `time_from_units` parses its epoch with `parse_iso_time`, adds the scaled value, and rounds to
 * the microsecond. Both functions check the result against the range `seconds_to_time` accepts.
 */
#include "corvex/cf_time.h"

#include "common/errors.h"
#include "common/number_text.h"
#include "corvex/timestamps.h"

#include <date/date.h>

#include <cctype>
#include <chrono>
#include <cmath>

namespace corvex {
namespace {

using namespace std::chrono;

constexpr std::int64_t NS_PER_MICRO = 1000;

// Reads at most `max_digits` digits and fails with fewer than `min_digits`. The cursor stays
// advanced even on failure. For example, "2024-06" with 4, 4 gives 2024 and leaves `at` on '-'.
std::optional<int> number_at(std::string_view text, std::size_t& at, std::size_t min_digits,
                             std::size_t max_digits) {
    std::size_t count = 0;
    int value = 0;
    while (at < text.size() && count < max_digits &&
           std::isdigit(static_cast<unsigned char>(text[at]))) {
        value = value * 10 + (text[at++] - '0');
        ++count;
    }
    if (count < min_digits)
        return std::nullopt;
    return value;
}

bool take(std::string_view text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// "+hh:mm", "+hhmm", "+hh" (or "-") as nanoseconds east of UTC.
std::optional<std::int64_t> offset(std::string_view text, std::size_t& at) {
    // The caller has already checked that the current character is '+' or '-'.
    const bool negative = text[at] == '-';
    ++at;
    const auto hours_part = number_at(text, at, 2, 2);
    if (!hours_part)
        return std::nullopt;
    int minutes_part = 0;
    // Minutes are required whenever anything follows the hours, and the colon is optional. "+05",
    // "+0530" and "+05:30" are accepted; the last two give 330 min, which is 19,800,000,000,000
    // ns.
    if (at < text.size()) {
        take(text, at, ':');
        const auto m = number_at(text, at, 2, 2);
        if (!m)
            return std::nullopt;
        minutes_part = *m;
    }
    const std::int64_t ns = (std::int64_t{*hours_part} * 60 + minutes_part) * 60'000'000'000LL;
    return negative ? -ns : ns;
}

} // namespace

std::optional<TimeNs> parse_iso_time(std::string_view text) {
    std::size_t at = 0;
    const auto year = number_at(text, at, 4, 4);
    if (!year || !take(text, at, '-'))
        return std::nullopt;
    const auto month = number_at(text, at, 1, 2);
    if (!month || !take(text, at, '-'))
        return std::nullopt;
    const auto day = number_at(text, at, 1, 2);
    if (!day)
        return std::nullopt;
    const date::year_month_day ymd{date::year{*year}, date::month(static_cast<unsigned>(*month)),
                                   date::day(static_cast<unsigned>(*day))};
    // Rejects impossible dates such as 2023-02-30.
    if (!ymd.ok())
        return std::nullopt;
    std::int64_t ns = 0;
    // Without a time part, the date's midnight is used.
    if (take(text, at, 'T') || take(text, at, ' ')) {
        const auto hour = number_at(text, at, 1, 2);
        if (!hour || !take(text, at, ':'))
            return std::nullopt;
        const auto minute = number_at(text, at, 1, 2);
        if (!minute || *hour > 23 || *minute > 59)
            return std::nullopt;
        int second = 0;
        std::int64_t fraction = 0;
        if (take(text, at, ':')) {
            const auto s = number_at(text, at, 1, 2);
            // A second of 60 is accepted.
            if (!s || *s > 60)
                return std::nullopt;
            second = *s;
            if (take(text, at, '.')) {
                // Fraction digits are weighted from 10⁸ ns downward, so ".25" gives 250,000,000
                // ns. Digits past the ninth add nothing because the scale has reached 0.
                std::int64_t scale = 100'000'000;
                std::size_t digits = 0;
                while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
                    fraction += (text[at++] - '0') * scale;
                    scale /= 10;
                    ++digits;
                }
                if (digits == 0)
                    return std::nullopt;
            }
        }
        ns = ((std::int64_t{*hour} * 60 + *minute) * 60 + second) * 1'000'000'000LL + fraction;
    }
    if (at < text.size()) {
        // A trailing "Z", "UTC" or " UTC" means UTC; any other trailing text must be a complete
        // offset.
        if (text.substr(at) == "Z" || text.substr(at) == "UTC" || text.substr(at) == " UTC") {
            at = text.size();
        } else if (text[at] == '+' || text[at] == '-') {
            const auto east = offset(text, at);
            if (!east || at != text.size())
                return std::nullopt;
            // East offsets are subtracted to reach UTC: 12:00+01:00 becomes 11:00 UTC.
            ns -= *east;
        } else {
            return std::nullopt;
        }
    }
    const auto days = date::sys_days(ymd).time_since_epoch().count();
    const TimeNs time = static_cast<TimeNs>(days) * 86'400'000'000'000LL + ns;
    // The range check uses the date's whole days only.
    return seconds_to_time(static_cast<double>(days) * 86400) == NAT ? std::nullopt
                                                                     : std::optional(time);
}

TimeNs time_from_units(double value, std::string_view units, std::string_view calendar) {
    if (!calendar.empty() && calendar != "standard" && calendar != "gregorian" &&
        calendar != "proleptic_gregorian")
        throw selkora::ValueError("Unsupported calendar " + std::string(calendar));
    const std::size_t since = units.find(" since ");
    if (since == std::string_view::npos)
        throw selkora::ValueError("Unsupported time units " + std::string(units));
    // The unit is the text before " since ". The epoch starts 7 characters after that, past "
    // since ".
    const std::string_view unit = units.substr(0, since);
    std::int64_t unit_ns = 0;
    if (unit == "days" || unit == "day" || unit == "d")
        unit_ns = 86'400'000'000'000LL;
    else if (unit == "hours" || unit == "hour" || unit == "hr" || unit == "h")
        unit_ns = 3'600'000'000'000LL;
    else if (unit == "minutes" || unit == "minute" || unit == "min")
        unit_ns = 60'000'000'000LL;
    else if (unit == "seconds" || unit == "second" || unit == "sec" || unit == "s")
        unit_ns = 1'000'000'000LL;
    else if (unit == "milliseconds" || unit == "millisecond" || unit == "ms")
        unit_ns = 1'000'000LL;
    else if (unit == "microseconds" || unit == "microsecond" || unit == "us")
        unit_ns = 1'000LL;
    const auto epoch = parse_iso_time(units.substr(since + 7));
    if (unit_ns == 0 || !epoch)
        throw selkora::ValueError("Unsupported time units " + std::string(units));
    if (!std::isfinite(value))
        return NAT;
    // Whole units and the fraction apart keep the nanoseconds a double of seconds still holds.
    const double whole = std::trunc(value);
    // Keeps whole × unit_ns below the int64 limit of about 9.22e18. For days, the limit is about
    // 106,481.
    const double limit = 9.2e18 / static_cast<double>(unit_ns);
    if (std::abs(whole) > limit)
        return NAT;
    const std::int64_t ns = static_cast<std::int64_t>(whole) * unit_ns +
                            std::llround((value - whole) * static_cast<double>(unit_ns));
    // Checked in seconds as a double, so an out-of-range sum returns not-a-time before the integer
    // add.
    const double seconds = static_cast<double>(*epoch) / 1e9 + static_cast<double>(ns) / 1e9;
    if (seconds_to_time(seconds) == NAT)
        return NAT;
    const TimeNs time = *epoch + ns;
    // Division truncates toward zero, so `micro` is the truncated value and `rest` carries the
    // sign of `time`. Ties go toward later times: 1,234,567 ns becomes 1,235,000, and -1,234,500
    // becomes -1,234,000.
    const TimeNs micro = time / NS_PER_MICRO * NS_PER_MICRO;
    const TimeNs rest = time - micro;
    if (rest >= NS_PER_MICRO / 2)
        return micro + NS_PER_MICRO;
    if (rest < -NS_PER_MICRO / 2)
        return micro - NS_PER_MICRO;
    return micro;
}

} // namespace corvex
