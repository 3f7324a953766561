#pragma once
// Frame table cells as CSV text, the same in every file the library and its tools write:
// integers in decimal, doubles in shortest round-trip form, times in ISO 8601 UTC to the
// microsecond; not-a-number and not-a-time empty.
#include "corvex/frame_table.h"

#include <string>

namespace corvex {

// A number as a cell; `integer` prints it as a whole number (integer counts).
std::string number_cell(double value, bool integer = false);
// The cell of an auxiliary column (text unchanged, unquoted).
std::string cell_text(const AuxColumn& column, std::size_t row);

} // namespace corvex
