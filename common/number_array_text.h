#pragma once
// A whole array of numbers as one text, in the layout array tools print by default: values
// padded to a common width, fixed notation with at most 8 fractional digits and trailing zeros
// dropped, or scientific notation for the whole array when its largest magnitude is 1e8 or
// more, its smallest non-zero magnitude below 1e-4, or their ratio above 1000; not-a-number and
// infinities as "nan", "inf", "-inf". Never abbreviated, never wrapped, however long.
#include <span>
#include <string>
#include <string_view>

namespace selkora {

struct NumberArrayLayout {
    std::string_view separator = " ";
    bool brackets = true; // "[" before the first value and "]" after the last
};

std::string format_number_array(std::span<const double> values, NumberArrayLayout layout = {});

} // namespace selkora
