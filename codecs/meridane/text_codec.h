#pragma once
// Bytes of frames and definition files as text.
#include <string>
#include <string_view>

namespace meridane {

// A quoted separator or terminator token with backslash escapes resolved: \t \r \n \a \b \f \v
// \\ \' \", octal escapes of one to three digits and \x followed by two hexadecimal digits.
// Any other backslash is kept as written.
std::string resolve_escapes(std::string_view text);

} // namespace meridane
