/*
 * Interprets a MetaValue: whether it counts as missing, its number with integers widened to
 * double, and its time, falling back to not-a-number or not-a-time for any other kind.
 */
#include "corvex/meta.h"

#include <cmath>

namespace corvex {

// Integers and texts, even empty texts, are never missing.
bool is_missing(const MetaValue& value) {
    if (std::holds_alternative<std::monostate>(value))
        return true;
    if (const auto* number = std::get_if<double>(&value))
        return std::isnan(*number);
    if (const auto* time = std::get_if<DateTime>(&value))
        return !time->is_set();
    return false;
}

double meta_number(const MetaValue& value) {
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    return std::nan("");
}

TimeNs meta_time(const MetaValue& value) {
    if (const auto* time = std::get_if<DateTime>(&value))
        return time->ns;
    return NAT;
}

} // namespace corvex
