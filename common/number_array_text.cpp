#include "common/number_array_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace selkora {
namespace {

constexpr int MAX_FRACTION_DIGITS = 8;

// A short piece of one number's text, kept inline: a row of thousands of numbers would
// otherwise spend more on building strings than on the digits. The pieces are short: an integer
// part below 1e8 (larger arrays print in scientific form), at most sixteen fraction digits before
// they are cut to eight, an exponent sign and three digits.
class Piece {
public:
    Piece& operator=(std::string_view text) {
        if (text.size() > CAPACITY)
            throw std::length_error("Number text piece too long: " + std::string(text));
        std::copy(text.begin(), text.end(), text_);
        size_ = static_cast<unsigned char>(text.size());
        return *this;
    }
    operator std::string_view() const { return {text_, size_}; }
    std::size_t size() const { return size_; }
    void strip_zeros() {
        while (size_ > 0 && text_[size_ - 1] == '0')
            --size_;
    }

private:
    static constexpr std::size_t CAPACITY = 24;
    char text_[CAPACITY];
    unsigned char size_ = 0;
};

// A number as sign and integer part, fraction digits and, in scientific form, the exponent
// ("-05"). The fraction keeps only the digits needed to read the value back, at most eight.
struct Parts {
    Piece integer;
    Piece fraction;
    Piece exponent;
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

// |value| below 2^25 in units of 1e-8, rounded half to even from its exact binary value as
// printf's "%.8f" rounds. Below 2^25 two doubles are less than 1e-8 apart, so the shortest
// round-trip form, when it has at most eight fraction digits, is this same rounded decimal;
// when it has more, the rounded decimal is what is printed anyway. This integer arithmetic
// replaces two general conversions per value, which dominated the cost of a products row.
std::uint64_t eighth_decimal_units(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(std::fabs(value));
    const auto biased_exponent = static_cast<int>(bits >> 52);
    const std::uint64_t fraction_bits = bits & ((std::uint64_t{1} << 52) - 1);
    // value = mantissa * 2^-shift exactly.
    const std::uint64_t mantissa =
        biased_exponent == 0 ? fraction_bits : fraction_bits | (std::uint64_t{1} << 52);
    const int shift = biased_exponent == 0 ? 1074 : 1075 - biased_exponent;
    using Wide = unsigned __int128; // mantissa * 1e8 needs 80 bits
    const Wide scaled = static_cast<Wide>(mantissa) * 100'000'000u;
    if (shift >= 128)
        return 0; // below 2^-75: far under half a unit
    std::uint64_t units = static_cast<std::uint64_t>(scaled >> shift);
    const Wide remainder = scaled & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    if (remainder > half || (remainder == half && units % 2 == 1))
        ++units;
    return units;
}

// Fills `parts` in place: a row of thousands of numbers would spend more on copying them.
void positional(double value, Parts& parts) {
    constexpr double FAST_LIMIT = 33554432.0; // 2^25
    if (std::fabs(value) < FAST_LIMIT) {
        constexpr std::uint64_t UNIT = 100'000'000;
        const std::uint64_t units = eighth_decimal_units(value);
        char integer[24];
        char* end = integer;
        if (std::signbit(value))
            *end++ = '-';
        end = std::to_chars(end, integer + sizeof integer, units / UNIT).ptr;
        parts.integer = std::string_view(integer, static_cast<std::size_t>(end - integer));
        // The eight fraction digits, with the leading zeros that a leading 1 keeps in place.
        char fraction[24];
        end = std::to_chars(fraction, fraction + sizeof fraction, units % UNIT + UNIT).ptr;
        parts.fraction = std::string_view(fraction + 1, MAX_FRACTION_DIGITS);
        parts.fraction.strip_zeros();
        return;
    }
    const Shortest s = shortest(value);
    const int fraction_digits = std::max(0, static_cast<int>(s.digits.size()) - 1 - s.exponent);
    parts = Parts{};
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
        parts.fraction.strip_zeros();
        return;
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
    parts.fraction = std::string_view(s.digits).substr(1);
    parts.fraction.strip_zeros();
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
        if (exp_format)
            parts[i] = scientific(values[i]);
        else
            positional(values[i], parts[i]);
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
    // Every number takes `width` characters, so the text is sized once and filled in place.
    const std::size_t width = pad_left + tail + 1;
    const std::size_t brackets = layout.brackets ? 2 : 0;
    const std::size_t separators = values.empty() ? 0 : values.size() - 1;
    std::string text(values.size() * width + separators * layout.separator.size() + brackets, ' ');
    char* out = text.data();
    const auto put = [&out](std::string_view piece) {
        out = std::copy(piece.begin(), piece.end(), out);
    };
    const auto fill = [&out](std::size_t count, char c) { out = std::fill_n(out, count, c); };
    if (layout.brackets)
        put("[");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            put(layout.separator);
        if (!std::isfinite(values[i])) {
            const std::string word = non_finite_text(values[i]);
            fill(width - std::min(word.size(), width), ' ');
            put(word);
            continue;
        }
        const Parts& p = parts[i];
        fill(pad_left - p.integer.size(), ' ');
        put(p.integer);
        put(".");
        put(p.fraction);
        if (exp_format) {
            fill(pad_right - p.fraction.size(), '0');
            const std::string_view exponent = p.exponent;
            const std::string_view digits = exponent.substr(1);
            put("e");
            put(exponent.substr(0, 1));
            fill(exp_size - digits.size(), '0');
            put(digits);
        } else {
            fill(pad_right - p.fraction.size(), ' ');
        }
    }
    if (layout.brackets)
        put("]");
    return text;
}

} // namespace selkora
