/*
 * Converts serial text to its number or text form and back. Digit-only text becomes a number, so
 * "000123" reads as 123 and writes back as "000123".
 */
#include "calibrate/spectrometer_serial.h"

#include <algorithm>
#include <cstdio>

namespace calibration {

SpectrometerSerial SpectrometerSerial::from_text(const std::string& text) {
    // Eighteen digits always fit a long long, so stoll cannot overflow on this path.
    const bool digits =
        !text.empty() && text.size() <= 18 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        return SpectrometerSerial(std::stoll(text));
    return SpectrometerSerial(text);
}

std::string SpectrometerSerial::text() const {
    if (!is_number())
        return std::get<std::string>(value_);
    char digits[32];
    // %06lld only pads: a number of more than six digits is written in full.
    std::snprintf(digits, sizeof digits, "%06lld", number());
    return digits;
}

} // namespace calibration
