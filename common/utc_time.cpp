/*
 * Converts between double seconds since 1970 and UTC text with the date library. Every conversion
 * first goes through utc_whole_millis, so formatted text, day of month and parsed stamps all agree
 * on which millisecond a double falls in.
 */
#include "common/utc_time.h"

#include <sstream>

#include <date/date.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace selkora {
namespace {

using Millis = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

Millis to_millis(double seconds) {
    return Millis(std::chrono::milliseconds(utc_whole_millis(seconds)));
}

} // namespace

long long utc_whole_millis(double seconds) {
    // 0.9996 s past a second shows 999 and x.127 never shows 126.
    const auto micros = static_cast<long long>(std::llround(seconds * 1e6));
    // Floors toward negative infinity for times before 1970: -1500 µs gives (-1500 - 999) / 1000 =
    // -2 ms, where plain division would give -1.
    return micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
}

double now_utc_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since_epoch).count();
}

std::string format_utc(double seconds, const char* pattern) {
    const auto whole = date::floor<std::chrono::seconds>(to_millis(seconds));
    return date::format(pattern, whole);
}

std::string format_utc_millis(double seconds) {
    const Millis t = to_millis(seconds);
    const auto whole = date::floor<std::chrono::seconds>(t);
    const auto millis = static_cast<int>((t - whole).count());
    // Records arrive many to the second: the date and time text is made once per second.
    thread_local std::chrono::sys_seconds cached_second{std::chrono::seconds::min()};
    thread_local std::string cached_text;
    if (whole != cached_second) {
        cached_second = whole;
        cached_text = date::format("%Y/%m/%d %H:%M:%S", whole);
    }
    std::string text = cached_text;
    text += '.';
    // millis is 0 to 999 because whole is the floor of t, so three digits always suffice: 7 gives
    // "007".
    text += static_cast<char>('0' + millis / 100);
    text += static_cast<char>('0' + millis / 10 % 10);
    text += static_cast<char>('0' + millis % 10);
    return text;
}

int utc_day_of_month(double seconds) {
    const auto day = date::floor<date::days>(to_millis(seconds));
    return static_cast<int>(unsigned(date::year_month_day(day).day()));
}

const Clock& SystemClock::instance() {
    static const SystemClock clock;
    return clock;
}

// Because t has millisecond precision, %S also reads the ".fff" fraction. Anything left over after
// the parse rejects the whole text.
std::optional<double> parse_utc_millis(std::string_view text) {
    std::istringstream in{std::string(text)};
    date::sys_time<std::chrono::milliseconds> t;
    in >> date::parse("%Y/%m/%d %H:%M:%S", t);
    if (in.fail() || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

} // namespace selkora
