#pragma once
#include <string>
#include <string_view>

namespace selkora {

// `bytes` read as UTF-8 with every invalid or truncated sequence replaced by U+FFFD (one per
// maximal invalid subpart), so the result is always valid UTF-8.
std::string to_valid_utf8(std::string_view bytes);
// True when `bytes` are valid UTF-8 as they stand.
bool is_valid_utf8(std::string_view bytes);
// The same, appended to `out`.
void append_valid_utf8(std::string& out, std::string_view bytes);

} // namespace selkora
