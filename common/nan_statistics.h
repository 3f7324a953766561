#pragma once
// Statistics that skip not-a-number samples as numpy's nan-functions do, and the centred
// rolling mean of pandas. A span with no sample left gives not-a-number
// (nansum: 0).
#include <span>
#include <vector>

namespace selkora {

double nansum(std::span<const double> values);
double nanmean(std::span<const double> values);
double nanmedian(std::span<const double> values);
// ddof 0 is the population deviation, ddof 1 the sample one; not-a-number when no more than
// ddof samples remain.
double nanstd(std::span<const double> values, int ddof = 0);
// numpy.nanpercentile(values, percent, method="linear"), percent in [0, 100].
double nanpercentile(std::span<const double> values, double percent);
double nanmax(std::span<const double> values);
double nanmin(std::span<const double> values);

// numpy.argmax: the index of the first largest value; a not-a-number counts as the largest, so
// the first one wins. ValueError "attempt to get argmax of an empty sequence" for no values.
std::size_t argmax(std::span<const double> values);

// pandas Series.rolling(window, center=True, min_periods=1).mean(): the mean of the samples
// that are not not-a-number in the window centred on each position (for an even window, the
// extra sample is before it); not-a-number where the window holds none.
std::vector<double> rolling_mean_centered(std::span<const double> values, int window);

} // namespace selkora
