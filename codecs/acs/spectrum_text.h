#pragma once
// A whole spectrum as one products-log field: "[v0 v1 ...]" in the shared array layout (no
// commas; readers split on runs of spaces).
#include "common/number_array_text.h"

#include <string>
#include <vector>

namespace acs {

inline std::string format_spectrum(const std::vector<double>& values) {
    return selkora::format_number_array(values);
}

} // namespace acs
