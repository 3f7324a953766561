#pragma once
// The logger's raw text logs of a LISST-100X back to beta: each record (a time field, the
// prompt, the block received before it, spanning lines) becomes one row of beta at the 32 angles
// and the calibrated housekeeping, under the record's own time.
#include "codecs/lisst/lisst_parser.h"

#include <cstddef>
#include <string>

namespace lisst {

struct ConversionCounts {
    std::size_t converted = 0;
    std::size_t bad = 0;
};

// Converts `raw_log` into `output` (written whole to a temporary file, then renamed). IoError
// when the input cannot be read or the output cannot be written; nothing is left behind then.
ConversionCounts convert_raw_log(const LISSTParser& parser, const std::string& raw_log,
                                 const std::string& output);

} // namespace lisst
