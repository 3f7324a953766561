#pragma once
// Times at the edges are seconds since 1970-01-01 UTC held in a double.
#include <optional>
#include <string>
#include <string_view>

namespace selkora {

// The current time, seconds since 1970 UTC.
double now_utc_seconds();

// `seconds` in UTC with a strftime-like pattern of the `date` library ("%Y%m%d_%H%M%S").
// Fractions of a second are dropped.
std::string format_utc(double seconds, const char* pattern);

// `seconds` as whole milliseconds since 1970: rounded to the microsecond (what a double of
// today's date can really tell), then truncated. Every millisecond time text and stamp uses it,
// so a time written two ways reads the same both ways.
long long utc_whole_millis(double seconds);

// "YYYY/mm/dd HH:MM:SS.fff" with the fraction truncated to whole milliseconds.
std::string format_utc_millis(double seconds);

// The time of a "YYYY/mm/dd HH:MM:SS.fff" text (a raw log record's first field) in seconds since
// 1970, or nullopt when the text is not one.
std::optional<double> parse_utc_millis(std::string_view text);

// Day of the month (1..31) of `seconds` in UTC.
int utc_day_of_month(double seconds);

// A replaceable source of the current time, so that time-outs and roll-overs can be tested
// without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// The system clock.
class SystemClock final : public Clock {
public:
    double now() const override { return now_utc_seconds(); }
    static const Clock& instance();
};

} // namespace selkora
