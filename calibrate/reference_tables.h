#pragma once
// The lamp's irradiance table (wavelength, E) and the plaque's reflectance table (wavelength,
// R) of a calibration, in their two formats: ".dat" (any case) tab-separated, the first two
// columns, the lamp's with a header line; otherwise the certificate form (".FIT"): three
// header lines, then the wavelength, three spaces and the value. Blank lines are skipped and
// lines may end in CR LF.
#include <filesystem>
#include <vector>

namespace calibration {

struct ReferenceTable {
    std::vector<double> wl;    // nm, ascending
    std::vector<double> value; // E (lamp) or R (plaque)
};

// ValueError "Invalid line N in FILE." for a data line without two numbers, "No data in FILE."
// for a table without data lines; IoError when the file cannot be read. The rows are sorted by
// wavelength, as the interpolation needs.
ReferenceTable read_lamp_table(const std::filesystem::path& path);
ReferenceTable read_plaque_table(const std::filesystem::path& path);

// The table's values at `wavelengths`, linear between its rows and not-a-number outside them.
std::vector<double> interpolate_table(const ReferenceTable& table,
                                      const std::vector<double>& wavelengths);

} // namespace calibration
