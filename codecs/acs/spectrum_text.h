#pragma once
// A whole spectrum as one products-log field, in the layout array tools print by default:
// "[v0 v1 ...]", values padded to a common width, fixed notation with at most 8 fractional
// digits, or scientific notation for the whole array when its largest magnitude is 1e8 or more,
// its smallest non-zero magnitude below 1e-4, or their ratio above 1000. Never abbreviated,
// never wrapped, no commas; readers split on runs of spaces.
#include <string>
#include <vector>

namespace acs {

std::string format_spectrum(const std::vector<double>& values);

} // namespace acs
