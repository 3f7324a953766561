#include "common/number_array_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace selkora {
namespace {

constexpr int MAX_FRACTION_DIGITS = 8;

// A number as sign and integer part, fraction digits and, in scientific form, the exponent
// ("-05"). The fraction keeps only the digits needed to read the value back, at most eight.
struct Parts {
    std::string integer;
    std::string fraction;
    std::string exponent;
};

struct Shortest {
    bool negative = false;
    std::string digits; // significant digits, the point after the first
    int exponent = 0;
};

Shortest shortest(double value) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    Shortest s;
    const char* p = text;
    if (*p == '-') {
        s.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            s.digits += *p;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, s.exponent);
    return s;
}

void strip_zeros(std::string& fraction) {
    fraction.erase(fraction.find_last_not_of('0') + 1);
}

Parts positional(double value) {
    const Shortest s = shortest(value);
    const int fraction_digits = std::max(0, static_cast<int>(s.digits.size()) - 1 - s.exponent);
    Parts parts;
    if (fraction_digits > MAX_FRACTION_DIGITS) {
        // to_chars rounds exactly as printf's %.8f does, at a fraction of its cost.
        char text[400];
        const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                       MAX_FRACTION_DIGITS)
                             .ptr;
        const std::string fixed(text, end);
        const auto point = fixed.find('.');
        parts.integer = fixed.substr(0, point);
        parts.fraction = fixed.substr(point + 1);
        strip_zeros(parts.fraction);
        return parts;
    }
    std::string integer, fraction;
    if (s.exponent >= 0) {
        std::string digits = s.digits;
        if (digits.size() < static_cast<std::size_t>(s.exponent) + 1)
            digits.resize(static_cast<std::size_t>(s.exponent) + 1, '0');
        integer = digits.substr(0, static_cast<std::size_t>(s.exponent) + 1);
        fraction = digits.substr(static_cast<std::size_t>(s.exponent) + 1);
    } else {
        integer = "0";
        fraction = std::string(static_cast<std::size_t>(-s.exponent - 1), '0') + s.digits;
    }
    if (fraction.find_first_not_of('0') == std::string::npos)
        fraction.clear();
    parts.integer = (s.negative ? "-" : "") + integer;
    parts.fraction = fraction;
    return parts;
}

Parts scientific(double value) {
    Shortest s = shortest(value);
    if (s.digits.size() - 1 > static_cast<std::size_t>(MAX_FRACTION_DIGITS)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", MAX_FRACTION_DIGITS, value);
        s = shortest(std::strtod(text, nullptr));
        // The rounded text is the value's short form now; keep its digits exactly.
        s.digits.clear();
        for (const char* p = text + (text[0] == '-'); *p && *p != 'e'; ++p)
            if (*p != '.')
                s.digits += *p;
    }
    Parts parts;
    parts.integer = (s.negative ? "-" : "") + s.digits.substr(0, 1);
    parts.fraction = s.digits.substr(1);
    strip_zeros(parts.fraction);
    const int magnitude = std::abs(s.exponent);
    parts.exponent = (s.exponent < 0 ? "-" : "+") + std::string(magnitude < 10 ? "0" : "") +
                     std::to_string(magnitude);
    return parts;
}

bool wants_scientific(std::span<const double> values) {
    double largest = 0, smallest = INFINITY;
    for (const double v : values) {
        if (!std::isfinite(v) || v == 0)
            continue;
        largest = std::max(largest, std::abs(v));
        smallest = std::min(smallest, std::abs(v));
    }
    if (largest == 0)
        return false;
    return largest >= 1e8 || smallest < 1e-4 || largest / smallest > 1000;
}

std::string non_finite_text(double value) {
    return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
}

} // namespace

std::string format_number_array(std::span<const double> values, NumberArrayLayout layout) {
    const bool exp_format = wants_scientific(values);
    std::vector<Parts> parts(values.size());
    std::size_t pad_left = 0, pad_right = 0, exp_size = 0;
    bool negative_inf = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            negative_inf = negative_inf || (std::isinf(values[i]) && values[i] < 0);
            continue;
        }
        parts[i] = exp_format ? scientific(values[i]) : positional(values[i]);
        pad_left = std::max(pad_left, parts[i].integer.size());
        pad_right = std::max(pad_right, parts[i].fraction.size());
        exp_size = std::max(exp_size, parts[i].exponent.size() - (exp_format ? 1 : 0));
    }
    // The width of a number: integer, point, fraction and, in scientific form, "e", sign, digits.
    const std::size_t tail = pad_right + (exp_format ? exp_size + 2 : 0);
    if (std::any_of(values.begin(), values.end(), [](double v) { return !std::isfinite(v); })) {
        const std::size_t longest = negative_inf ? 4 : 3;
        pad_left = std::max(pad_left, longest > tail + 1 ? longest - tail - 1 : 0);
    }
    std::string text = layout.brackets ? "[" : "";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += layout.separator;
        if (!std::isfinite(values[i])) {
            const std::string word = non_finite_text(values[i]);
            text +=
                std::string(pad_left + tail + 1 - std::min(word.size(), pad_left + tail + 1), ' ');
            text += word;
            continue;
        }
        const Parts& p = parts[i];
        text += std::string(pad_left - p.integer.size(), ' ') + p.integer + '.' + p.fraction;
        if (exp_format) {
            text += std::string(pad_right - p.fraction.size(), '0');
            const std::string digits = p.exponent.substr(1);
            text +=
                'e' + p.exponent.substr(0, 1) + std::string(exp_size - digits.size(), '0') + digits;
        } else {
            text += std::string(pad_right - p.fraction.size(), ' ');
        }
    }
    if (layout.brackets)
        text += ']';
    return text;
}

} // namespace selkora
