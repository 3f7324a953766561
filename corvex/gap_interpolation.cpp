// Interpolation of spectra whose samples may be missing, with runs of missing samples masked.
#include "common/errors.h"
#include "common/interpolation.h"
#include "corvex/optics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvex {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Every non-finite sample is dropped before pchip runs, so interior gaps are bridged. With fewer
// than two finite samples, every query gives NaN.
std::vector<double> pchip_row(std::span<const double> x, std::span<const double> y,
                              std::span<const double> xq) {
    std::vector<double> xf, yf;
    for (std::size_t i = 0; i < y.size(); ++i)
        if (std::isfinite(y[i])) {
            xf.push_back(x[i]);
            yf.push_back(y[i]);
        }
    if (xf.size() < 2)
        return std::vector<double>(xq.size(), NaN);
    return selkora::pchip(xf, yf, xq);
}

// Not-a-number where a query falls inside a run of more than max_nan missing samples.
void mask_gaps(std::span<const double> x, std::span<const double> y, std::span<const double> xq,
               double max_nan, std::span<double> out) {
    // positions keeps each finite sample's original index, so the index distance between
    // neighbouring finite samples measures the run of missing samples between them.
    std::vector<double> xf;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < y.size(); ++i)
        if (std::isfinite(y[i])) {
            xf.push_back(x[i]);
            positions.push_back(i);
        }
    for (std::size_t k = 0; k < xq.size(); ++k) {
        // j is the first finite sample at or above the query, so a masked query lies in (xf[j-1],
        // xf[j]]. Example: finite indices 2 and 6 give distance 4, so with max_nan 3 every query
        // in (x[2], x[6]] becomes NaN, while max_nan 4 keeps them. Queries outside the finite
        // range keep their interpolated value.
        const auto j =
            static_cast<std::size_t>(std::lower_bound(xf.begin(), xf.end(), xq[k]) - xf.begin());
        if (j > 0 && j < positions.size() &&
            static_cast<double>(positions[j] - positions[j - 1]) > max_nan)
            out[k] = NaN;
    }
}

} // namespace

RowMatrix interp(std::span<const double> x_in, const RowMatrix& y_in, std::span<const double> xq,
                 const std::string& method, std::optional<double> max_nan,
                 bool ignore_non_finite_boundaries) {
    // y_in holds one spectrum per row and one column per x sample.
    if (static_cast<std::size_t>(y_in.cols()) != x_in.size())
        throw selkora::ValueError(
            "x and y arrays must be equal in length along interpolation axis.");
    std::size_t first = 0;
    std::size_t count = x_in.size();
    // Trims leading and trailing samples whose column is non-finite in every row; interior ones
    // are left for per-row handling. If no column has a finite value, count becomes 0.
    if (ignore_non_finite_boundaries) {
        const auto column_finite = [&](std::size_t c) {
            return y_in.col(static_cast<Eigen::Index>(c)).array().isFinite().any();
        };
        while (first < x_in.size() && !column_finite(first))
            ++first;
        std::size_t last = x_in.size();
        while (last > first && !column_finite(last - 1))
            --last;
        count = last - first;
    }
    const std::span<const double> x = x_in.subspan(first, count);
    const RowMatrix y =
        y_in.middleCols(static_cast<Eigen::Index>(first), static_cast<Eigen::Index>(count));
    // The result starts all-NaN, so an early return or an unfilled query stays NaN.
    RowMatrix result = RowMatrix::Constant(y.rows(), static_cast<Eigen::Index>(xq.size()), NaN);
    std::optional<selkora::InterpKind> kind;
    // Any method other than pchip must map to a known kind. pchip needs at least 4 finite values
    // across the whole trimmed matrix; otherwise the all-NaN result is returned.
    if (method != "pchip") {
        kind = selkora::interp_kind_from_name(method);
        if (!kind)
            throw selkora::NotImplementedError(
                method + " is unsupported: Use fitpack routines for other types.");
    } else if (y.array().isFinite().count() < 4) {
        return result;
    }
    for (Eigen::Index r = 0; r < y.rows(); ++r) {
        const std::span<const double> row(y.row(r).data(), static_cast<std::size_t>(y.cols()));
        const std::vector<double> values =
            kind ? selkora::interp1d(x, row, xq, *kind) : pchip_row(x, row, xq);
        std::span<double> out(result.row(r).data(), xq.size());
        std::copy(values.begin(), values.end(), out.begin());
        // An absent or NaN max_nan turns gap masking off.
        if (max_nan && !std::isnan(*max_nan))
            mask_gaps(x, row, xq, *max_nan, out);
    }
    return result;
}

std::vector<double> interp(std::span<const double> x, std::span<const double> y,
                           std::span<const double> xq, const std::string& method,
                           std::optional<double> max_nan, bool ignore_non_finite_boundaries) {
    // Wraps the vector as a one-row matrix so the single-spectrum form follows every rule of the
    // matrix form.
    const RowMatrix one =
        Eigen::Map<const RowMatrix>(y.data(), 1, static_cast<Eigen::Index>(y.size()));
    const RowMatrix result = interp(x, one, xq, method, max_nan, ignore_non_finite_boundaries);
    return {result.data(), result.data() + result.size()};
}

} // namespace corvex
