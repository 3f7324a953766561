#pragma once

#include <cstdint>
#include <string>

namespace brosnel {

// Decimal conversions of the leading numeric prefix: leading white space is skipped, the longest
// valid prefix is used and a text without one gives 0.
double number(const std::string& text);
int32_t integer(const std::string& text);

} // namespace brosnel
