/*
 * Reads the lamp and plaque reference tables. The column layout is chosen by the .dat extension:
 * tabs for .dat, three spaces otherwise. Every data line must parse, the rows are then
 * stable-sorted by wavelength, and lookups interpolate them linearly. The lamp and plaque readers
 * differ only in the header line count of a .dat file.
 */
#include "calibrate/reference_tables.h"

#include "calibrate/text_lines.h"
#include "common/errors.h"
#include "common/interpolation.h"
#include "common/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>

namespace calibration {
namespace {

bool is_dat(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Lower-cased through unsigned char, so ".DAT" and ".Dat" match and tolower never receives a
    // negative char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".dat";
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Wavelength and value of one data line, or nullopt.
std::optional<std::pair<double, double>> data_line(std::string_view line, bool tabs) {
    std::optional<double> wl, value;
    if (tabs) {
        // Tab pieces past the second are ignored.
        const auto pieces = split(line, '\t');
        if (pieces.size() < 2)
            return std::nullopt;
        wl = selkora::parse_double(pieces[0]);
        value = selkora::parse_double(pieces[1]);
    } else {
        // The line splits at its first run of three spaces; the value is parsed from everything
        // after those three characters.
        const std::size_t gap = line.find("   ");
        if (gap == std::string_view::npos)
            return std::nullopt;
        wl = selkora::parse_double(line.substr(0, gap));
        value = selkora::parse_double(line.substr(gap + 3));
    }
    // Only the wavelength must be finite; a value that parses as not-a-number or infinity is kept.
    if (!wl || !value || !std::isfinite(*wl))
        return std::nullopt;
    return std::make_pair(*wl, *value);
}

ReferenceTable read_table(const std::filesystem::path& path, bool lamp) {
    const bool tabs = is_dat(path);
    // Leading lines skipped: 3 in the certificate form, 1 in a lamp .dat, 0 in a plaque .dat.
    // Lines are numbered from 1, so `number <= header_lines` skips exactly those.
    const std::size_t header_lines = tabs ? (lamp ? 1 : 0) : 3;
    const std::string name = path.string();
    std::vector<std::pair<double, double>> rows;
    for_each_line(read_text_file(path), [&](std::string_view line, std::size_t number) {
        // Header lines are skipped by number before the blank test, so a blank header line still
        // counts as one of them.
        if (number <= header_lines || blank(line))
            return;
        const auto row = data_line(line, tabs);
        if (!row)
            throw selkora::ValueError("Invalid line " + std::to_string(number) + " in " + name +
                                      ".");
        rows.push_back(*row);
    });
    if (rows.empty())
        throw selkora::ValueError("No data in " + name + ".");
    // stable_sort keeps rows of equal wavelength in file order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ReferenceTable table;
    for (const auto& [wl, value] : rows) {
        table.wl.push_back(wl);
        table.value.push_back(value);
    }
    return table;
}

} // namespace

ReferenceTable read_lamp_table(const std::filesystem::path& path) {
    return read_table(path, true);
}

ReferenceTable read_plaque_table(const std::filesystem::path& path) {
    return read_table(path, false);
}

std::vector<double> interpolate_table(const ReferenceTable& table,
                                      const std::vector<double>& wavelengths) {
    return selkora::interp1d(table.wl, table.value, wavelengths, selkora::InterpKind::Linear);
}

} // namespace calibration
