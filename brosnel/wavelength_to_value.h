#pragma once

#include <string>
#include <utility>
#include <vector>

namespace brosnel {

// A two-column table of wavelength and value (lamp irradiance, plaque reflectance), in file order.
class WavelengthToValue {
public:
    void ParseFile(const std::string& path);

    // Linear interpolation inside the table; 0 outside it (no extrapolation).
    double Interpolate(double wavelength) const;

    std::vector<std::pair<double, double>> entries;
    std::vector<std::string> header_lines;
};

} // namespace brosnel
