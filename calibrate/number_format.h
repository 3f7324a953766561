#pragma once
// Numbers written into calibration and registration files, digit for digit as printf writes
// them ("%.3f", "%.6e"), without printf's cost: a calibration file holds over ten thousand.
#include <string>

namespace calibration {

// printf "%.<precision>f": the exact value rounded half to even, "nan", "inf", "-inf".
std::string fixed(double value, int precision);
void append_fixed(std::string& out, double value, int precision);
// printf "%.<precision>e" (1.234560e-06).
std::string exponent(double value, int precision);
// The shortest text that reads back to the value, without a ".0" for whole numbers (4, 313.155).
std::string shortest(double value);

} // namespace calibration
