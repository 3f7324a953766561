// Stray-light correction matrices, line spread functions and Gaussian spectral weighting.
#include "common/errors.h"
#include "common/linear_algebra.h"
#include "common/nan_statistics.h"
#include "corvex/optics.h"

#include <cmath>
#include <limits>

namespace corvex {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Each pixel's width runs between the midpoints to its neighbours, with the outer edges extended
// by half the first and last spacing. E.g. wl 400, 410, 430 gives edges 395, 405, 420, 440 and
// widths 10, 15, 20.
std::vector<double> pixel_widths(std::span<const double> wl) {
    const std::size_t n = wl.size();
    std::vector<double> edges(n + 1);
    edges[0] = wl[0] - (wl[1] - wl[0]) / 2;
    for (std::size_t i = 1; i < n; ++i)
        edges[i] = (wl[i - 1] + wl[i]) / 2;
    edges[n] = wl[n - 1] + (wl[n - 1] - wl[n - 2]) / 2;
    std::vector<double> widths(n);
    for (std::size_t j = 0; j < n; ++j)
        widths[j] = edges[j + 1] - edges[j];
    return widths;
}

} // namespace

Eigen::MatrixXd simple_ssl_c(std::span<const double> wl, double sigma, int hib) {
    const auto n = static_cast<long>(wl.size());
    // pixel_widths needs two wavelengths for the end spacings.
    if (n < 2)
        throw selkora::ValueError("At least two wavelengths are needed.");
    const std::vector<double> widths = pixel_widths(wl);
    // Rows the loop does not reach stay identity rows.
    Eigen::MatrixXd m = Eigen::MatrixXd::Identity(n, n);
    // Only rows with hib neighbours on both sides plus one more pixel of margin are filled, e.g. n
    // = 10 and hib = 2 fill rows 3 to 6.
    for (long i = hib + 1; i <= n - hib - 2; ++i) {
        double total = 0;
        std::vector<double> terms;
        for (long j = i - hib; j <= i + hib; ++j) {
            const double d = wl[static_cast<std::size_t>(i)] - wl[static_cast<std::size_t>(j)];
            // The centre weight is 1, neighbours fall off as a Gaussian of wavelength distance
            // with width sigma, and each weight is scaled by its pixel width.
            const double weight = j == i ? 1.0 : std::exp(-0.5 * d * d / (sigma * sigma));
            terms.push_back(weight * widths[static_cast<std::size_t>(j)]);
            total += terms.back();
        }
        for (long j = i - hib; j <= i + hib; ++j)
            m(i, j) = terms[static_cast<std::size_t>(j - i + hib)] / total;
    }
    return selkora::inverse(m);
}

Eigen::MatrixXd zong06_stray_light_distribution(const Eigen::MatrixXd& lsf, int ib) {
    const Eigen::Index n = lsf.cols();
    // Integer half of ib, e.g. ib 5 gives hib 2. The in-band columns run from i−hib up to but not
    // including i+hib, clipped to the matrix.
    const Eigen::Index hib = ib / 2;
    Eigen::MatrixXd d(lsf.rows(), n);
    for (Eigen::Index i = 0; i < lsf.rows(); ++i) {
        const Eigen::Index jl = std::max<Eigen::Index>(i - hib, 0);
        const Eigen::Index ju = std::min<Eigen::Index>(i + hib, n);
        const double in_band = ju > jl ? lsf.row(i).segment(jl, ju - jl).sum() : 0.0;
        // Divides the row by its in-band sum; a zero sum leaves the row unscaled.
        d.row(i) = lsf.row(i) / (in_band == 0 ? 1.0 : in_band);
        // Zeroing the in-band columns leaves only the out-of-band part relative to the in-band
        // signal.
        if (ju > jl)
            d.row(i).segment(jl, ju - jl).setZero();
    }
    return d;
}

Eigen::MatrixXd zong06_ssl_c(const Eigen::MatrixXd& lsf, int ib) {
    if (lsf.rows() != lsf.cols())
        throw selkora::ValueError("The line spread function must be square.");
    // The distribution has lsf's shape, so the square check lets it be added to the identity
    // before inverting.
    return selkora::inverse(Eigen::MatrixXd::Identity(lsf.rows(), lsf.cols()) +
                            zong06_stray_light_distribution(lsf, ib));
}

Eigen::MatrixXd lsf_diagonal_interp(const Eigen::MatrixXd& lsf) {
    const Eigen::Index n = lsf.cols();
    std::vector<Eigen::Index> peaks;
    for (Eigen::Index r = 0; r < lsf.rows(); ++r) {
        Eigen::Index peak = 0;
        lsf.row(r).maxCoeff(&peak);
        // Peaks must strictly increase so each row lands on its own output row and every gap
        // between two peaks is ordered.
        if (!peaks.empty() && peak <= peaks.back())
            throw selkora::ValueError("Line spread function peaks must increase from row to row.");
        peaks.push_back(peak);
    }
    // Rows that no peak or interpolation reaches stay NaN, e.g. those before the first peak or
    // after the last.
    Eigen::MatrixXd out = Eigen::MatrixXd::Constant(n, n, NaN);
    for (Eigen::Index r = 0; r < lsf.rows(); ++r)
        out.row(peaks[static_cast<std::size_t>(r)]) = lsf.row(r);
    for (std::size_t k = 0; k + 1 < peaks.size(); ++k) {
        const Eigen::Index i0 = peaks[k];
        const Eigen::Index i1 = peaks[k + 1];
        const Eigen::Index shift = i1 - i0;
        const Eigen::RowVectorXd first = lsf.row(static_cast<Eigen::Index>(k));
        Eigen::RowVectorXd shifted = Eigen::RowVectorXd::Constant(n, NaN);
        // The next row is shifted left by the peak distance so its peak lines up with the current
        // row's; the freed tail is NaN.
        shifted.head(n - shift) = lsf.row(static_cast<Eigen::Index>(k) + 1).tail(n - shift);
        for (Eigen::Index i = i0 + 1; i < i1; ++i) {
            // The blend factor grows from 0 at i0 toward 1 at i1, e.g. peaks 4 and 8 give t =
            // 0.25, 0.5 and 0.75 for rows 5, 6 and 7.
            const double t = static_cast<double>(i - i0) / static_cast<double>(shift);
            const Eigen::RowVectorXd blend = first + (shifted - first) * t;
            const Eigen::Index from = i - i0;
            // The blend is shifted right by i−i0 so its peak sits on column i; the leading columns
            // keep their NaN.
            out.row(i).tail(n - from) = blend.head(n - from);
        }
    }
    return out;
}

double in_band_response(const Eigen::MatrixXd& lsf, int n) {
    // Threshold relative to the row peak, e.g. n = 3 gives 0.001.
    const double threshold = std::pow(10.0, -n);
    std::vector<double> widths;
    for (Eigen::Index r = 0; r < lsf.rows(); ++r) {
        // NaN entries are skipped when finding the peak.
        double peak = -std::numeric_limits<double>::infinity();
        for (Eigen::Index c = 0; c < lsf.cols(); ++c)
            if (!std::isnan(lsf(r, c)))
                peak = std::max(peak, lsf(r, c));
        Eigen::Index first = -1;
        Eigen::Index last = -1;
        for (Eigen::Index c = 0; c < lsf.cols(); ++c)
            if (lsf(r, c) / peak > threshold) {
                if (first < 0)
                    first = c;
                last = c;
            }
        if (first < 0)
            continue;
        const auto width = static_cast<double>(last - first);
        // Spans of 10% of the columns or more are left out, e.g. with 200 columns only widths
        // under 20 count; rows with no column above threshold add nothing.
        if (width < 0.1 * static_cast<double>(lsf.cols()))
            widths.push_back(width);
    }
    return selkora::nanmedian(widths);
}

double spectrally_weight_gaussian(std::span<const double> wl, std::span<const double> r, double wlq,
                                  double fwhm) {
    if (wl.empty() || wl.size() != r.size())
        throw selkora::ValueError("wl and r must be equal in length.");
    const auto [low, high] = std::minmax_element(wl.begin(), wl.end());
    // The query must lie at least 2·fwhm inside both ends of the range, e.g. range 400–700 with
    // fwhm 10 accepts 420 to 680.
    if (wlq - *low < 2 * fwhm || *high - wlq < 2 * fwhm)
        throw selkora::ValueError("Query wavelength too close to spectrum boundaries");
    // Converts full width at half maximum to a Gaussian sigma, about fwhm/2.3548.
    const double sigma = fwhm / 2 / std::sqrt(2 * std::log(2.0));
    double weighted = 0;
    double total = 0;
    for (std::size_t i = 0; i < wl.size(); ++i) {
        // A NaN sample drops out of both sums, so it neither moves the mean nor counts in its
        // weights.
        if (std::isnan(r[i]))
            continue;
        const double d = wl[i] - wlq;
        const double weight = std::exp(-0.5 * d * d / (sigma * sigma));
        weighted += r[i] * weight;
        total += weight;
    }
    // NaN when every sample was skipped or all weights were zero.
    return total == 0 ? NaN : weighted / total;
}

} // namespace corvex
