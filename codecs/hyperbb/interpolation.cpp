/*
 * Holds the numerics of the HyperBB calibration. solve is the dense linear solver the spline
 * constructor uses to find the second derivative at each knot, and operator() then plugs those
 * into the cubic of the interval holding the point. locate finds an axis cell by bisection,
 * clamped at the ends. GridInterpolator calls it once per axis and blends the surrounding table
 * values.
 */
#include "codecs/hyperbb/interpolation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace hyperbb {
namespace {

// Gaussian elimination with partial pivoting of a small dense system, in place.
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    // For each column, the row with the largest magnitude is swapped up before the rows below are
    // eliminated, leaving an upper-triangular system.
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < n; ++row)
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (std::size_t row = col + 1; row < n; ++row) {
            const double factor = a[row][col] / a[col][col];
            for (std::size_t k = col; k < n; ++k)
                a[row][k] -= factor * a[col][k];
            b[row] -= factor * b[col];
        }
    }
    std::vector<double> x(n);
    // Back substitution runs from the last row up; the row-- > 0 test lets the unsigned index stop
    // after row 0.
    for (std::size_t row = n; row-- > 0;) {
        double sum = b[row];
        for (std::size_t k = row + 1; k < n; ++k)
            sum -= a[row][k] * x[k];
        x[row] = sum / a[row][row];
    }
    return x;
}

} // namespace

NotAKnotSpline::NotAKnotSpline(std::vector<double> x, std::vector<double> y)
    : x_(std::move(x)), y_(std::move(y)) {
    const std::size_t n = x_.size();
    std::vector<double> h(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        h[i] = x_[i + 1] - x_[i];
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    std::vector<double> b(n, 0.0);
    // Continuity of the third derivative across the second and the second-to-last points.
    a[0][0] = h[1];
    // The unknowns are the second derivatives M. Equal third derivatives across x1 give h1·M0 −
    // (h0 + h1)·M1 + h0·M2 = 0, so b stays 0 in both end rows.
    a[0][1] = -(h[0] + h[1]);
    a[0][2] = h[0];
    a[n - 1][n - 3] = h[n - 2];
    a[n - 1][n - 2] = -(h[n - 3] + h[n - 2]);
    a[n - 1][n - 1] = h[n - 3];
    // Continuity of the first derivative at the inner points.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        a[i][i - 1] = h[i - 1];
        a[i][i] = 2 * (h[i - 1] + h[i]);
        a[i][i + 1] = h[i];
        // The right side of the tridiagonal row is six times the change in slope across point i.
        b[i] = 6 * ((y_[i + 1] - y_[i]) / h[i] - (y_[i] - y_[i - 1]) / h[i - 1]);
    }
    second_derivative_ = solve(std::move(a), std::move(b));
}

double NotAKnotSpline::operator()(double at) const {
    // Searching only x_[1] to x_[n-2] clamps k to the range 0 to n-2. With x = {0, 1, 2, 3}, at =
    // 2.5 or 7 gives k = 2 and at = -1 gives k = 0, so points outside use the end pieces.
    const auto upper = std::upper_bound(x_.begin() + 1, x_.end() - 1, at);
    const std::size_t k = static_cast<std::size_t>(upper - x_.begin()) - 1;
    const double h = x_[k + 1] - x_[k];
    const double left = x_[k + 1] - at, right = at - x_[k];
    const double m0 = second_derivative_[k], m1 = second_derivative_[k + 1];
    return m0 * left * left * left / (6 * h) + m1 * right * right * right / (6 * h) +
           (y_[k] / h - m0 * h / 6) * left + (y_[k + 1] / h - m1 * h / 6) * right;
}

double polyval(std::span<const double> coefficients, double at) {
    double value = 0;
    for (const double c : coefficients)
        value = value * at + c;
    return value;
}

AxisPosition locate(std::size_t n, const std::function<double(std::size_t)>& point, double at) {
    // The negated test also sends a NaN to the first point.
    if (n < 2 || !(at > point(0)))
        return {0, 0.0};
    if (!(at < point(n - 1)))
        return {n - 2, 1.0};
    std::size_t low = 0, high = n - 1; // point(low) < at < point(high)
    // On axis {0, 10, 20} with at = 15, middle 1 has 10 ≤ 15, so low becomes 1 and the result is
    // cell 1 with weight 0.5.
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (point(middle) <= at ? low : high) = middle;
    }
    return {low, (at - point(low)) / (point(low + 1) - point(low))};
}

GridInterpolator::GridInterpolator(std::vector<double> x, std::vector<double> y,
                                   std::vector<double> values)
    : x_(std::move(x)), y_(std::move(y)), values_(std::move(values)) {}

double GridInterpolator::operator()(double x, double y) const {
    const AxisPosition px = locate(
        x_.size(), [this](std::size_t i) { return x_[i]; }, x);
    const AxisPosition py = locate(
        y_.size(), [this](std::size_t i) { return y_[i]; }, y);
    const std::size_t ny = y_.size();
    const auto value = [&](std::size_t i, std::size_t j) {
        // Indices past an axis end are clamped, so a one-point axis reads its only row or column.
        return values_[std::min(i, x_.size() - 1) * ny + std::min(j, ny - 1)];
    };
    // Blends along y first; the upper y neighbour is read only when its weight is nonzero.
    const double low = value(px.lower, py.lower) * (1 - py.weight) +
                       (py.weight > 0 ? value(px.lower, py.lower + 1) * py.weight : 0.0);
    // With no x weight, the second row of the table is not read at all.
    if (px.weight == 0)
        return low;
    const double high = value(px.lower + 1, py.lower) * (1 - py.weight) +
                        (py.weight > 0 ? value(px.lower + 1, py.lower + 1) * py.weight : 0.0);
    return low * (1 - px.weight) + high * px.weight;
}

} // namespace hyperbb
