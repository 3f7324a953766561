/*
 * Averages a head's frame table per channel over chosen rows, leaving out not-a-number values; the
 * all-rows form builds the index list 0 to rows-1 and hands it to the row form.
 */
#include "calibrate/mean_spectrum.h"

#include <cmath>
#include <numeric>

namespace calibration {

std::vector<double> mean_spectrum(const corvex::FrameTable& table,
                                  std::span<const std::size_t> rows) {
    const std::size_t channels = table.channels.size();
    std::vector<double> sums(channels, 0.0);
    std::vector<std::size_t> counts(channels, 0);
    for (const std::size_t r : rows) {
        const auto row = table.row(r);
        for (std::size_t c = 0; c < channels; ++c)
            if (!std::isnan(row[c])) {
                sums[c] += row[c];
                ++counts[c];
            }
    }
    for (std::size_t c = 0; c < channels; ++c)
        sums[c] = counts[c] == 0 ? std::nan("") : sums[c] / static_cast<double>(counts[c]);
    return sums;
}

std::vector<double> mean_spectrum(const corvex::FrameTable& table) {
    std::vector<std::size_t> rows(table.rows());
    std::iota(rows.begin(), rows.end(), 0);
    return mean_spectrum(table, rows);
}

} // namespace calibration
