#include "text_number.h"

#include <cstdlib>
#include <limits>

namespace brosnel {

double number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

int32_t integer(const std::string& text) {
    // strtol saturates instead of overflowing; the result is then held within 32 bits.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

} // namespace brosnel
