#pragma once
#include <string>
#include <string_view>

namespace corvex::figure {

// A size for people in powers of 1024, always with one decimal: "0.0 B", "1.5 KB", "1.0 YB".
// (The file explorer's own `selkora::sizeof_fmt` writes whole bytes as "512 B".)
std::string sizeof_fmt(double num, std::string_view suffix = "B");

} // namespace corvex::figure
