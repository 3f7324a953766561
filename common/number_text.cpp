/*
 * Parses integers and doubles from text and prints doubles in shortest round-trip form. Both
 * parsers trim blanks, handle the sign themselves, then require std::from_chars to consume all the
 * remaining text, so trailing characters give nullopt. format_double takes the shortest digits
 * from to_chars in scientific form and lays them out either positionally or with an exponent of at
 * least two digits, depending on that exponent.
 */
#include "common/number_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace selkora {
namespace {

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trim_blanks(std::string_view text) {
    const auto is_blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only the first argument is lowered, so `b` must already be lowercase; every call passes a
// lowercase literal.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == y;
           });
}

} // namespace

std::optional<std::int64_t> parse_int(std::string_view text) {
    text = trim_blanks(text);
    // Integer from_chars accepts '-' but not '+', so '+' is stripped here. "+-5" is rejected
    // because from_chars would otherwise read the '-'.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12abc" leaves characters unread and gives nullopt. A value outside the int64 range reports
    // an error and also gives nullopt.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parse_double(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign, as in "--1" or "+-1", is rejected.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    double value = 0;
    if (equals_ignoring_case(text, "nan")) {
        value = std::nan("");
    } else if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
        value = HUGE_VAL;
    } else {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A partly read text is rejected before the range check, so "1e999x" gives nullopt, not
        // infinity.
        if (end != text.data() + text.size())
            return std::nullopt;
        // Out-of-range text still has a value: overflow is infinity, underflow is zero.
        if (error == std::errc::result_out_of_range)
            value = std::strtod(std::string(text).c_str(), nullptr);
        else if (error != std::errc())
            return std::nullopt;
    }
    return negative ? -value : value;
}

std::string format_double(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char digits[32];
    // Shortest round-trip digits in scientific form: d.ddde±x.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value,
                                            std::chars_format::scientific);
    std::string sci(digits, end);
    const auto e_pos = sci.find('e');
    // The exponent text looks like "+16" or "-05"; stoi accepts either sign.
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    std::string mantissa = sci.substr(0, e_pos);
    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string significant;
    for (char c : mantissa)
        if (c != '.')
            significant += c;

    // 1e-05 has exponent -5 and prints "1e-05"; 1e16 prints "1e+16". A single digit gets no point.
    if (exponent < -4 || exponent >= 16) {
        std::string text = sign + significant.substr(0, 1);
        if (significant.size() > 1)
            text += "." + significant.substr(1);
        char exp_text[16];
        std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        return text + exp_text;
    }
    const int n = static_cast<int>(significant.size());
    // 0.001 has digits "1" and exponent -3, giving "0." + "00" + "1".
    if (exponent < 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') +
               significant;
    // 12345.0 has 5 digits and exponent 4, so it is all integer part and prints "12345.0". 1e15 is
    // padded with fifteen zeros. Zero has exponent 0 and prints "0.0".
    if (exponent + 1 >= n)
        return sign + significant + std::string(static_cast<std::size_t>(exponent + 1 - n), '0') +
               ".0";
    // 1.5 has digits "15" and exponent 0, splitting into "1" and "5".
    return sign + significant.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
           significant.substr(static_cast<std::size_t>(exponent + 1));
}

} // namespace selkora
