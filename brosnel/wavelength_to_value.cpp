/*
 * Loads a two-column wavelength/value table and interpolates it linearly. Lines that do not start
 * with a number are kept as header lines until the first data line; after that, any such line is
 * fatal. Interpolate expects entries in ascending wavelength order, since it scans forward and
 * tests the range against the first and last entries.
 */
#include "wavelength_to_value.h"

#include "console.h"
#include "file_handle.h"
#include "line_reader.h"
#include "text_number.h"

#include <cctype>
#include <cstring>

namespace brosnel {

namespace {

bool starts_number(const std::string& line) {
    // Only the first character is tested, so leading white space makes a line a header line.
    return std::strchr("0123456789+-.", line[0]) != nullptr;
}

std::string::size_type skip_space(const std::string& line, std::string::size_type pos) {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) {
        ++pos;
    }
    return pos;
}

std::string::size_type skip_token(const std::string& line, std::string::size_type pos) {
    while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) {
        ++pos;
    }
    return pos;
}

} // namespace

void WavelengthToValue::ParseFile(const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "r"));
    if (!file) {
        fail("ERROR: Cannot open fileName " + path);
    }
    entries.clear();
    header_lines.clear();

    bool past_header = false;
    int line_number = 0;
    std::string line;
    while (read_line(file.get(), line)) {
        ++line_number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!starts_number(line)) {
            if (past_header) {
                fail("WavelengthToValue::ParseFile   Invalid Line: " + std::to_string(line_number) +
                     ":" + line);
            }
            header_lines.push_back(line);
            continue;
        }
        const auto first_begin = skip_space(line, 0);
        const auto first_end = skip_token(line, first_begin);
        const auto second_begin = skip_space(line, first_end);
        if (second_begin >= line.size()) {
            fail("WavelengthToValue::ParseFile   Missing Value: " + std::to_string(line_number) +
                 " " + line);
        }
        // Columns are split on any white space; tokens after the second are ignored.
        const auto second_end = skip_token(line, second_begin);
        entries.emplace_back(number(line.substr(first_begin, first_end - first_begin)),
                             number(line.substr(second_begin, second_end - second_begin)));
        past_header = true;
    }
}

double WavelengthToValue::Interpolate(double wavelength) const {
    if (entries.empty()) {
        fail("WavelengthToValue::Interpolate   No entries defined!");
    }
    if (wavelength < entries.front().first || wavelength > entries.back().first) {
        return 0.0;
    }
    std::size_t j = 0;
    // j stops at the first entry at or above the wavelength, capped at the last index.
    while (j + 1 < entries.size() && entries[j].first < wavelength) {
        ++j;
    }
    // j is 0 only when the wavelength equals the first entry's, so that value is returned without
    // dividing.
    if (j == 0) {
        return entries[0].second;
    }
    const auto& [w0, v0] = entries[j - 1];
    const auto& [w1, v1] = entries[j];
    // Example: between (400, 2) and (500, 4), 450 gives 2 + 2 * 50 / 100 = 3.
    return v0 + (v1 - v0) * (wavelength - w0) / (w1 - w0);
}

} // namespace brosnel
