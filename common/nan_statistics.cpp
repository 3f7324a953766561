/*
 * Computes summary statistics over spans of doubles while skipping not-a-number samples, either on
 * a filtered copy made by present() or by skipping them while accumulating. nanstd reuses nanmean
 * on its filtered copy, and nanpercentile sorts its copy inside linear_percentile.
 * rolling_mean_centered calls nanmean on each window's subspan, so a window of only not-a-number
 * samples becomes not-a-number. Empty or all-missing input gives not-a-number, except nansum,
 * which gives 0, and argmax, which throws ValueError.
 */
#include "common/nan_statistics.h"

#include "common/errors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selkora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the original order; callers that sort or partition work on this copy, so the caller's span
// is never reordered.
std::vector<double> present(std::span<const double> values) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (const double v : values)
        if (!std::isnan(v))
            kept.push_back(v);
    return kept;
}

// numpy's linear percentile of sorted samples: virtual index (n - 1) * percent / 100.
double linear_percentile(std::vector<double>& sorted, double percent) {
    if (sorted.empty())
        return NaN;
    std::sort(sorted.begin(), sorted.end());
    // Example with 5 samples at 30 percent: index is 4 * 30 / 100 = 1.2, so below is 1, above is 2
    // and fraction is 0.2. At 100 percent, index is n - 1 and `above` is clamped to the last
    // element with fraction 0.
    const double index = (static_cast<double>(sorted.size()) - 1) * percent / 100.0;
    const auto below = static_cast<std::size_t>(std::floor(index));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = index - static_cast<double>(below);
    const double a = sorted[below];
    const double b = sorted[above];
    // numpy's lerp: exact at both ends of the interval.
    const double diff = b - a;
    return fraction >= 0.5 ? b - diff * (1 - fraction) : a + diff * fraction;
}

} // namespace

double nansum(std::span<const double> values) {
    double sum = 0.0;
    for (const double v : values)
        if (!std::isnan(v))
            sum += v;
    return sum;
}

double nanmean(std::span<const double> values) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const double v : values)
        if (!std::isnan(v)) {
            sum += v;
            ++count;
        }
    return count == 0 ? NaN : sum / static_cast<double>(count);
}

double nanmedian(std::span<const double> values) {
    std::vector<double> kept = present(values);
    if (kept.empty())
        return NaN;
    const std::size_t middle = kept.size() / 2;
    std::nth_element(kept.begin(), kept.begin() + static_cast<long>(middle), kept.end());
    const double upper = kept[middle];
    if (kept.size() % 2 == 1)
        return upper;
    const double lower = *std::max_element(kept.begin(), kept.begin() + static_cast<long>(middle));
    return (lower + upper) / 2.0;
}

double nanstd(std::span<const double> values, int ddof) {
    const std::vector<double> kept = present(values);
    // The divisor n - ddof must stay positive. One sample with ddof 1 gives not-a-number instead
    // of dividing by zero. The mean is computed first, then squared deviations are summed in a
    // second pass.
    if (static_cast<long>(kept.size()) <= ddof)
        return NaN;
    const double mean = nanmean(kept);
    double squares = 0.0;
    for (const double v : kept)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(static_cast<long>(kept.size()) - ddof));
}

double nanpercentile(std::span<const double> values, double percent) {
    // Written as a negated range test so that a not-a-number percent fails both comparisons and is
    // rejected too.
    if (!(percent >= 0.0 && percent <= 100.0))
        throw ValueError("Percentiles must be in the range [0, 100]");
    std::vector<double> kept = present(values);
    return linear_percentile(kept, percent);
}

double nanmax(std::span<const double> values) {
    // Starting from not-a-number makes `v <= best` false, so the first present sample is always
    // taken. After that, only a larger sample replaces it. Empty or all-missing input leaves
    // not-a-number.
    double best = NaN;
    for (const double v : values)
        if (!std::isnan(v) && !(v <= best))
            best = v;
    return best;
}

double nanmin(std::span<const double> values) {
    // Mirror of nanmax: the first present sample is taken, then only smaller ones replace it.
    double best = NaN;
    for (const double v : values)
        if (!std::isnan(v) && !(v >= best))
            best = v;
    return best;
}

std::size_t argmax(std::span<const double> values) {
    if (values.empty())
        throw ValueError("attempt to get argmax of an empty sequence");
    std::size_t best = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The first not-a-number ends the search at once; no later value is examined.
        if (std::isnan(values[i]))
            return i;
        // The strict comparison keeps the earliest index among equal maxima.
        if (values[i] > values[best])
            best = i;
    }
    return best;
}

std::vector<double> rolling_mean_centered(std::span<const double> values, int window) {
    if (window < 1)
        throw ValueError("window must be an integer 0 or greater");
    const auto n = static_cast<long>(values.size());
    // The window is split with the smaller half after the position. Window 4 gives after 1 and
    // before 2, averaging i-2..i+1. Window 3 averages i-1..i+1. At the edges the range is clipped
    // to the span, so fewer samples are averaged.
    const long after = (window - 1) / 2;
    const long before = window - 1 - after;
    // Every position is overwritten in the loop; an empty span gives an empty result.
    std::vector<double> result(values.size(), NaN);
    for (long i = 0; i < n; ++i) {
        const long from = std::max(0L, i - before);
        const long to = std::min(n - 1, i + after);
        result[static_cast<std::size_t>(i)] = nanmean(values.subspan(
            static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1)));
    }
    return result;
}

} // namespace selkora
