/*
 * Interpolates every row of per-bin values at one temperature, finding the bin segment and its
 * weight once for all rows.
 */
#include "codecs/acs/temperature_correction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace acs {

TemperatureCorrection::TemperatureCorrection(std::vector<double> bins,
                                             std::vector<std::vector<double>> rows)
    : bins_(std::move(bins)), rows_(std::move(rows)) {}

std::vector<double> TemperatureCorrection::operator()(double temperature) const {
    // Rows start as NaN, which is what an empty table or a NaN temperature returns.
    std::vector<double> values(rows_.size(), std::numeric_limits<double>::quiet_NaN());
    if (bins_.empty() || std::isnan(temperature))
        return values;
    // Every row shares the bins, so the segment and its weight are found once.
    std::size_t lower = 0;
    double weight = 0;
    // At or above the last bin, and at or below the first, the weight stays 0 and the edge value
    // is held.
    if (temperature >= bins_.back()) {
        lower = bins_.size() - 1;
    } else if (temperature > bins_.front()) {
        // upper_bound finds the first bin above the temperature: bins 10, 20, 30 at 25 give lower
        // 1 and weight 0.5.
        const auto above = std::upper_bound(bins_.begin(), bins_.end(), temperature);
        lower = static_cast<std::size_t>(above - bins_.begin()) - 1;
        weight = (temperature - bins_[lower]) / (bins_[lower + 1] - bins_[lower]);
    }
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        const auto& row = rows_[k];
        // Weight 0 reads row[lower] alone, so at the last bin nothing past the row is read.
        values[k] = weight == 0 ? row[lower] : row[lower] + weight * (row[lower + 1] - row[lower]);
    }
    return values;
}

} // namespace acs
