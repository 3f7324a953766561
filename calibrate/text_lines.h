#pragma once
// Line by line through the small text files of a calibration (tables, registrations), which
// may come from Windows with CR LF line ends.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace calibration {

// The whole file; IoError when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

// Calls f(line, number) for every line, numbered from 1, without its LF or CR LF.
template <typename F> void for_each_line(std::string_view content, F&& f) {
    std::size_t number = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        f(line, ++number);
    }
}

// The pieces of `line` between the separators (an empty piece between two adjacent ones).
std::vector<std::string_view> split(std::string_view line, char separator);

} // namespace calibration
