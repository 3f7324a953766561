#pragma once
// Frames as an instrument sends them, from raw values: for the simulator, the tests and the
// benchmarks.
#include "codecs/meridane/parser.h"
#include "codecs/meridane/values.h"

#include <string>
#include <vector>

namespace meridane {

// The frame of `parser` holding `values`, one per field in field order. A fixed-length frame
// packs each value in its layout element (text padded with blanks or cut to its length) and
// gets its checksum and terminator computed, whatever their values say; a text frame joins the
// values (text as given, integers in decimal, numbers with 6 decimals) with the definition's
// separators and ends with its terminator. `spoil_check_sum` writes a wrong checksum.
std::string encode_frame(const Parser& parser, const std::vector<RawValue>& values,
                         bool spoil_check_sum = false);

} // namespace meridane
