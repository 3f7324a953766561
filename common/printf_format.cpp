/*
 * Splits a printf-style text into a literal prefix, exactly one conversion and a literal suffix,
 * then rebuilds a C format string from only the parsed flags, width, precision and letter.
 * append_to picks the C argument type from the conversion letter and the Value's kind before
 * calling snprintf; it pads the text itself for %c, %s and non-finite numbers under integer
 * conversions. A format is parsed once and can then be applied to any number of values.
 */
#include "common/printf_format.h"

#include "common/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace selkora {
namespace {

// It also sizes the buffer in append_to: "%512.512f" of 1e308 needs about 822 characters, below
// the 1424 available.
constexpr int MAX_FIELD = 512; // wider fields than this are a configuration mistake

// Literal text with "%%" turned into "%"; false when it holds any other "%".
bool unescape_literal(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size() || text[i + 1] != '%')
            return false;
        out += '%';
        ++i;
    }
    return true;
}

// Returns -1 when no digit is present, meaning "not given". It stops at MAX_FIELD + 1 once the
// limit is passed, so a long digit run cannot overflow int.
int read_number(std::string_view text, std::size_t& i) {
    int n = -1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        n = (n < 0 ? 0 : n) * 10 + (text[i] - '0');
        if (n > MAX_FIELD)
            return MAX_FIELD + 1;
        ++i;
    }
    return n;
}

// Pads with spaces only, on the right when the '-' flag is present; the '0' flag has no effect on
// text. A width of -1, or a body already that wide, leaves the body unchanged.
std::string apply_width(std::string body, const std::string& flags, int width) {
    if (width < 0 || static_cast<int>(body.size()) >= width)
        return body;
    const std::string pad(static_cast<std::size_t>(width) - body.size(), ' ');
    return flags.find('-') != std::string::npos ? body + pad : pad + body;
}

std::string non_finite_text(double d) {
    if (std::isnan(d))
        return "nan";
    return d < 0 ? "-inf" : "inf";
}

} // namespace

PrintfFormat PrintfFormat::parse(std::string_view text) {
    PrintfFormat f;
    f.text_ = std::string(text);
    const auto invalid = [&] { return ValueError("Invalid format '" + f.text_ + "'"); };

    std::size_t start = 0;
    // Skips "%%" pairs to find the first real conversion; a text with none is invalid.
    while (true) {
        start = text.find('%', start);
        if (start == std::string_view::npos)
            throw invalid();
        if (start + 1 < text.size() && text[start + 1] == '%') {
            start += 2;
            continue;
        }
        break;
    }
    if (!unescape_literal(text.substr(0, start), f.prefix_))
        throw invalid();
    std::size_t i = start + 1;
    while (i < text.size() && std::string_view("-+ #0").find(text[i]) != std::string_view::npos)
        f.flags_ += text[i++];
    f.width_ = read_number(text, i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        // "%.f" has no digits after the point; -1 is clamped to 0, as in C, where an empty
        // precision means zero.
        f.precision_ = std::max(0, read_number(text, i));
    }
    if (f.width_ > MAX_FIELD || f.precision_ > MAX_FIELD)
        throw invalid();
    // Length letters are skipped because c_spec_ adds its own "ll" to match the long long
    // argument.
    while (i < text.size() && (text[i] == 'h' || text[i] == 'l' || text[i] == 'L'))
        ++i;
    if (i >= text.size() ||
        std::string_view("diuoxXeEfFgGcsr").find(text[i]) == std::string_view::npos)
        throw invalid();
    // 'r' is treated exactly as 's'.
    f.conversion_ = text[i] == 'r' ? 's' : text[i];
    if (!unescape_literal(text.substr(i + 1), f.suffix_))
        throw invalid();
    // The C format is rebuilt from the parsed parts: configuration text never reaches printf.
    f.c_spec_ = "%" + f.flags_;
    if (f.width_ >= 0)
        f.c_spec_ += std::to_string(f.width_);
    if (f.precision_ >= 0)
        f.c_spec_ += "." + std::to_string(f.precision_);
    // Integer conversions get "ll" to match the long long or unsigned long long passed in
    // append_to; 'i' and 'u' both become "lld". For example, "%05x" becomes "%05llx".
    if (std::string_view("diuoxX").find(f.conversion_) != std::string_view::npos)
        f.c_spec_ += f.conversion_ == 'i' || f.conversion_ == 'u'
                         ? "lld"
                         : std::string("ll") + f.conversion_;
    else
        f.c_spec_ += f.conversion_;
    return f;
}

std::string PrintfFormat::format(const Value& value) const {
    std::string out;
    append_to(out, value);
    return out;
}

void PrintfFormat::append_to(std::string& out, const Value& value) const {
    const auto refuse = [&] {
        return ValueError("Format '" + text_ + "' cannot take " + value.to_text());
    };
    const auto checked_append = [&](const char* text, int length) {
        if (length < 0)
            throw refuse();
        out.append(text, static_cast<std::size_t>(length));
    };
    char buf[MAX_FIELD * 2 + 400];
    out += prefix_;
    switch (conversion_) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        long long n = 0;
        const bool integral_only = conversion_ == 'o' || conversion_ == 'x' || conversion_ == 'X';
        if (value.is_int()) {
            n = value.as_int();
        } else if (value.is_bool()) {
            n = value.as_bool();
        } else if (value.is_double() && !integral_only) {
            // Truncation is toward zero: 2.9 gives 2, and -2.9 gives -2.
            const double d = std::trunc(value.as_double());
            if (!std::isfinite(d)) {
                // A missing reading stays in its column instead of failing the whole record.
                out += apply_width(non_finite_text(d), flags_, width_);
                break;
            }
            // 9.2e18 is just below 2^63 (about 9.22e18), so the cast that follows stays in range;
            // larger magnitudes are refused.
            if (std::fabs(d) >= 9.2e18)
                throw refuse();
            n = static_cast<long long>(d);
        } else {
            throw refuse();
        }
        // Subtracting from 0ULL gives the magnitude even for the most negative long long, whose
        // negation would overflow as a signed value. For example, -255 under %x prints "-"
        // followed by "ff".
        if (integral_only) {
            // Negative numbers keep their sign, as in "-ff".
            const unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n)
                                                       : static_cast<unsigned long long>(n);
            if (n < 0)
                out += '-';
            checked_append(buf, std::snprintf(buf, sizeof buf, c_spec_.c_str(), magnitude));
        } else {
            checked_append(buf, std::snprintf(buf, sizeof buf, c_spec_.c_str(), n));
        }
        break;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G': {
        double d = 0;
        if (value.is_number())
            d = value.as_double();
        else if (value.is_bool())
            d = value.as_bool();
        else
            throw refuse();
        // glibc prints the sign bit of a NaN ("-nan" for 0/0); readers expect "nan".
        if (std::isnan(d))
            d = std::fabs(d);
        checked_append(buf, std::snprintf(buf, sizeof buf, c_spec_.c_str(), d));
        break;
    }
    case 'c': {
        std::string body;
        // Accepts only an integer code 0 to 127 or a text of exactly one character; anything else
        // is refused.
        if (value.is_int() && value.as_int() >= 0 && value.as_int() < 128)
            body = std::string(1, static_cast<char>(value.as_int()));
        else if (value.is_text() && value.as_text().size() == 1)
            body = value.as_text();
        else
            throw refuse();
        out += apply_width(body, flags_, width_);
        break;
    }
    default: { // 's'
        std::string body = value.to_text();
        // The precision truncates the value's text; "%.3s" of "abcdef" gives "abc".
        if (precision_ >= 0 && static_cast<int>(body.size()) > precision_)
            body.resize(static_cast<std::size_t>(precision_));
        out += apply_width(body, flags_, width_);
    }
    }
    out += suffix_;
}

} // namespace selkora
