#pragma once
// Upper and lower case of ASCII letters; other bytes unchanged (names, keys, file ids).
#include <string>
#include <string_view>

namespace selkora {

std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);

} // namespace selkora
