#pragma once
// Numbers to and from text: parsing accepts what instrument data holds (surrounding blanks,
// nan, inf, exponents); printing gives the shortest text that reads back to the same double.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selkora {

// Whole decimal number with optional sign and surrounding blanks; nullopt when the text is not one.
std::optional<std::int64_t> parse_int(std::string_view text);

// Floating-point text with optional sign, exponent, "nan", "inf" or "infinity" (any case) and
// surrounding blanks; nullopt when the text is not one.
std::optional<double> parse_double(std::string_view text);

// Shortest round-trip form: an integral value keeps ".0" (100.0), magnitudes below 1e-4 or
// from 1e16 on use an exponent (1e-05, 1e+16), and nan/inf print as "nan", "inf", "-inf".
std::string format_double(double value);

} // namespace selkora
