/*
 * Formats doubles for calibration text through std::to_chars into stack buffers. Each function
 * first checks for non-finite values, so those always come out as "nan", "inf" or "-inf" whatever
 * to_chars would write.
 */
#include "calibrate/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace calibration {
namespace {

// printf's words for what is not a finite number.
bool append_non_finite(std::string& out, double value) {
    // Returns true once it has appended a word so the caller stops; a finite value leaves `out`
    // untouched and returns false.
    if (std::isnan(value))
        out += "nan";
    else if (std::isinf(value))
        out += value < 0 ? "-inf" : "inf";
    else
        return false;
    return true;
}

} // namespace

void append_fixed(std::string& out, double value, int precision) {
    if (append_non_finite(out, value))
        return;
    // 309 integer digits, the precision and the sign fit; larger precisions are not used here.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    // to_chars writes no terminator; result.ptr marks the end of the text it wrote.
    out.append(text, result.ptr);
}

std::string fixed(double value, int precision) {
    std::string out;
    append_fixed(out, value, precision);
    return out;
}

std::string exponent(double value, int precision) {
    std::string out;
    if (append_non_finite(out, value))
        return out;
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision);
    return std::string(text, result.ptr);
}

std::string shortest(double value) {
    std::string out;
    if (append_non_finite(out, value))
        return out;
    char text[64];
    // With no format given, to_chars writes the shortest text that reads back to the same value,
    // so 4.0 becomes "4".
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace calibration
