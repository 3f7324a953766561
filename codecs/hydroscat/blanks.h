#pragma once
// Blank trimming as the instrument's lines and calibration files need it.
#include <string_view>

namespace hydroscat {

inline constexpr std::string_view BLANKS = " \t\r\n\f\v";

inline std::string_view trim_end(std::string_view text) {
    const auto last = text.find_last_not_of(BLANKS);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

inline std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(BLANKS);
    return first == std::string_view::npos ? std::string_view() : trim_end(text.substr(first));
}

} // namespace hydroscat
