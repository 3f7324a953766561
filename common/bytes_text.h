#pragma once
#include <string>
#include <string_view>

namespace selkora {

// Bytes as a readable literal for the diagnostic log: b'12,3.5\r\n\x00'.
std::string bytes_repr(std::string_view bytes);

// Bytes as upper-case hexadecimal digits, two per byte: 0103 04... (binary frames in text logs).
std::string hex_upper(std::string_view bytes);

} // namespace selkora
