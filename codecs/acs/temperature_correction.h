#pragma once
// The temperature correction of a device file: per wavelength, a value per temperature bin,
// interpolated linearly between bins and held at the first and last bin outside them.
#include <vector>

namespace acs {

class TemperatureCorrection {
public:
    TemperatureCorrection() = default;
    // `bins` strictly ascending and not empty; each row holds one value per bin.
    TemperatureCorrection(std::vector<double> bins, std::vector<std::vector<double>> rows);

    // One value per row at `temperature` (not-a-number rows for a not-a-number temperature).
    std::vector<double> operator()(double temperature) const;

    const std::vector<double>& bins() const { return bins_; }
    const std::vector<std::vector<double>>& rows() const { return rows_; }

private:
    std::vector<double> bins_;
    std::vector<std::vector<double>> rows_;
};

} // namespace acs
