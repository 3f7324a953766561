/*
 * Interpolates ascending samples the way numpy.interp, scipy's interp1d and PchipInterpolator do.
 * Held linear interpolation finds each query with held_point's binary search and blends neighbours
 * in held_value, and the Linear kind of interp1d reuses both. Spline kinds build one BSpline per
 * call, with knots from the samples and, for degrees 2 and 3, coefficients from a banded
 * collocation solve, then evaluate it at each query inside [x0, xn]. pchip first derives one slope
 * per sample, then evaluates the cubic Hermite on each query's segment.
 */
#include "common/interpolation.h"

#include "common/errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace selkora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void check_sizes(std::span<const double> x, std::span<const double> y, std::size_t minimum) {
    if (x.size() != y.size())
        throw ValueError("x and y arrays must be equal in length along interpolation axis.");
    if (x.size() < minimum)
        throw ValueError("x and y arrays must have at least " + std::to_string(minimum) +
                         " entries");
}

// A NaN query compares false both ways, so it is never outside; callers that must skip it test
// isnan first.
bool outside(std::span<const double> x, double q) {
    return q < x.front() || q > x.back();
}

// Index of the first sample not below q; for x = {0, 1, 1, 2} and q = 1, that is 1.
std::size_t search_left(std::span<const double> x, double q) {
    return static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), q) - x.begin());
}

// Index of the first sample above q; for the same x and q, that is 3.
std::size_t search_right(std::span<const double> x, double q) {
    return static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());
}

double held_at(std::span<const double> x, std::span<const double> y, double q) {
    const HeldPoint point = held_point(x, q);
    return held_value(point, x, y[point.j], point.between ? y[point.j + 1] : 0.0);
}

double nearest_at(std::span<const double> x, std::span<const double> y, double q) {
    // The first midpoint not below q picks the neighbour: on a midpoint, the lower one.
    std::size_t i = 0;
    // Linear scan over midpoints; for x = {0, 2, 4} and q = 1 the first midpoint, 1, is not below
    // q, so the result is y[0].
    while (i + 1 < x.size() && (x[i] + x[i + 1]) / 2.0 < q)
        ++i;
    return y[i];
}

// A B-spline of degree k: knots t, coefficients c, evaluated as scipy's BSpline does.
struct BSpline {
    std::vector<double> t;
    std::vector<double> c;
    int k = 0;

    // Finds ell with t[ell] <= q < t[ell + 1], scanning up from index k and stopping at the last
    // interval, so q on the final knot still gets a non-empty interval; for k = 1 and x = {0, 1,
    // 2}, the knots are {0, 0, 1, 2, 2}, n is 3, and q = 2 gives ell = 2.
    std::size_t interval(double q) const {
        const std::size_t n = t.size() - static_cast<std::size_t>(k) - 1;
        std::size_t l = static_cast<std::size_t>(k) + 1;
        while (q >= t[l] && l != n)
            ++l;
        return l - 1;
    }

    // The k + 1 non-zero basis values at q on interval ell (de Boor's recurrence).
    std::vector<double> basis(double q, std::size_t ell) const {
        std::vector<double> h(static_cast<std::size_t>(k) + 1, 0.0);
        std::vector<double> hh(h.size(), 0.0);
        h[0] = 1.0;
        for (int j = 1; j <= k; ++j) {
            // hh keeps the degree j - 1 values while h is rebuilt in place for degree j.
            std::copy(h.begin(), h.begin() + j, hh.begin());
            h[0] = 0.0;
            for (int n = 1; n <= j; ++n) {
                const double xb = t[ell + static_cast<std::size_t>(n)];
                const double xa =
                    t[ell + static_cast<std::size_t>(n) - static_cast<std::size_t>(j)];
                // Coincident knots make a zero-width span, which contributes nothing; skipping it
                // avoids dividing by zero.
                if (xb == xa) {
                    h[static_cast<std::size_t>(n)] = 0.0;
                    continue;
                }
                const double w = hh[static_cast<std::size_t>(n) - 1] / (xb - xa);
                h[static_cast<std::size_t>(n) - 1] += w * (xb - q);
                h[static_cast<std::size_t>(n)] = w * (q - xa);
            }
        }
        return h;
    }

    double operator()(double q) const {
        const std::size_t ell = interval(q);
        const auto h = basis(q, ell);
        double value = 0.0;
        for (std::size_t a = 0; a < h.size(); ++a)
            value += c[ell + a - static_cast<std::size_t>(k)] * h[a];
        return value;
    }
};

// make_interp_spline's default knots for degree 2 and 3.
std::vector<double> default_knots(std::span<const double> x, int k) {
    // Both ends repeat k + 1 times; for k = 2 the interior knots are midpoints of neighbouring
    // samples from x[1] to x[n-2], and for k = 3 they are x[2] to x[n-3], so n = 5 and k = 3 give
    // {x0, x0, x0, x0, x2, x4, x4, x4, x4}.
    std::vector<double> t(static_cast<std::size_t>(k) + 1, x.front());
    if (k == 2) {
        for (std::size_t i = 1; i + 2 < x.size(); ++i)
            t.push_back((x[i] + x[i + 1]) / 2.0);
    } else {
        for (std::size_t i = 2; i + 2 < x.size(); ++i)
            t.push_back(x[i]);
    }
    t.insert(t.end(), static_cast<std::size_t>(k) + 1, x.back());
    return t;
}

// Solves the collocation system for the coefficients. The matrix of a B-spline basis at
// interpolation sites is totally positive, so elimination in its band needs no pivoting.
std::vector<double> collocation_solve(const BSpline& spline, std::span<const double> x,
                                      std::span<const double> y) {
    const std::size_t n = x.size();
    const std::size_t k = static_cast<std::size_t>(spline.k);
    const std::size_t width = 2 * k + 1;
    std::vector<double> band(n * width, 0.0);
    // Band storage: row r keeps columns r - k to r + k, with the diagonal at offset k, so only
    // entries within k of the diagonal may be touched.
    const auto at = [&](std::size_t row, std::size_t col) -> double& {
        return band[row * width + col + k - row];
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t ell = spline.interval(x[i]);
        const auto h = spline.basis(x[i], ell);
        for (std::size_t a = 0; a <= k; ++a)
            at(i, ell + a - k) = h[a];
    }
    std::vector<double> c(y.begin(), y.end());
    // Forward elimination without row swaps, applied to the right-hand side as it goes; an exact
    // zero pivot stops with ValueError.
    for (std::size_t p = 0; p < n; ++p) {
        const double pivot = at(p, p);
        if (pivot == 0.0)
            throw ValueError("Colocation matrix is singular.");
        for (std::size_t r = p + 1; r < std::min(n, p + k + 1); ++r) {
            const double factor = at(r, p) / pivot;
            if (factor == 0.0)
                continue;
            for (std::size_t col = p; col < std::min(n, p + k + 1); ++col)
                at(r, col) -= factor * at(p, col);
            c[r] -= factor * c[p];
        }
    }
    for (std::size_t p = n; p-- > 0;) {
        double sum = c[p];
        for (std::size_t col = p + 1; col < std::min(n, p + k + 1); ++col)
            sum -= at(p, col) * c[col];
        c[p] = sum / at(p, p);
    }
    return c;
}

BSpline interpolating_spline(std::span<const double> x, std::span<const double> y, int k) {
    BSpline spline;
    spline.k = k;
    // Degree 0: the knots are the samples plus a repeat of the last, so y[i] holds from x[i] up to
    // x[i + 1], and x[n-1] itself gets y[n-1].
    if (k == 0) {
        spline.t.assign(x.begin(), x.end());
        spline.t.push_back(x.back());
        spline.c.assign(y.begin(), y.end());
    } else if (k == 1) {
        // Degree 1: doubling the end samples makes each coefficient y[i] the peak of a hat at
        // x[i], giving straight lines between samples.
        spline.t.push_back(x.front());
        spline.t.insert(spline.t.end(), x.begin(), x.end());
        spline.t.push_back(x.back());
        spline.c.assign(y.begin(), y.end());
    } else {
        spline.t = default_knots(x, k);
        // With any non-finite sample every coefficient is NaN, so every query inside [x0, xn]
        // gives NaN.
        if (std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); }))
            spline.c = collocation_solve(spline, x, y);
        else
            spline.c.assign(y.size(), NaN);
    }
    return spline;
}

int spline_order(InterpKind kind) {
    switch (kind) {
    case InterpKind::Zero:
        return 0;
    case InterpKind::SLinear:
        return 1;
    case InterpKind::Quadratic:
        return 2;
    case InterpKind::Cubic:
        return 3;
    default:
        // -1 marks the kinds that interp1d evaluates without a spline.
        return -1;
    }
}

// PchipInterpolator's end slope.
double pchip_edge(double h0, double h1, double m0, double m1) {
    const auto sign = [](double v) { return static_cast<double>((v > 0) - (v < 0)); };
    // One-sided three-point estimate of the end slope, set to 0 when its sign differs from the
    // first secant, and capped at 3 * m0 when the first two secants differ in sign.
    const double d = ((2 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
    if (sign(d) != sign(m0))
        return 0.0;
    if (sign(m0) != sign(m1) && std::abs(d) > 3.0 * std::abs(m0))
        return 3.0 * m0;
    return d;
}

std::vector<double> pchip_slopes(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = x.size();
    std::vector<double> h(n - 1), m(n - 1), d(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        m[i] = (y[i + 1] - y[i]) / h[i];
    }
    if (n == 2) {
        d[0] = d[1] = m[0];
        return d;
    }
    const auto sign = [](double v) { return (v > 0) - (v < 0); };
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // At a local extremum or beside a flat secant, the slope stays 0.
        if (sign(m[i]) != sign(m[i - 1]) || m[i] == 0.0 || m[i - 1] == 0.0)
            continue;
        const double w1 = 2 * h[i] + h[i - 1];
        const double w2 = h[i] + 2 * h[i - 1];
        // Weighted harmonic mean of the neighbouring secants, with weights taken from the segment
        // widths.
        d[i] = 1.0 / ((w1 / m[i - 1] + w2 / m[i]) / (w1 + w2));
    }
    d[0] = pchip_edge(h[0], h[1], m[0], m[1]);
    d[n - 1] = pchip_edge(h[n - 2], h[n - 3], m[n - 2], m[n - 3]);
    return d;
}

} // namespace

HeldPoint held_point(std::span<const double> x, double q) {
    // NaN queries and queries left of x0 read sample 0 alone; queries right of the end read the
    // last sample alone.
    if (std::isnan(q) || q < x.front())
        return {q, 0, false};
    if (q > x.back())
        return {q, x.size() - 1, false};
    // Last sample not above q: for x = {0, 1, 2}, q = 1.5 gives j = 1 between, q = 1 gives j = 1
    // alone, and q = 2 gives j = 2 alone.
    const std::size_t j = search_right(x, q) - 1;
    return {q, j, j != x.size() - 1 && x[j] != q};
}

// numpy.interp at one point, with its fallbacks for a non-finite neighbour.
double held_value(const HeldPoint& point, std::span<const double> x, double y_j, double y_next) {
    if (std::isnan(point.q))
        return point.q;
    if (!point.between)
        return y_j;
    const std::size_t j = point.j;
    const double q = point.q;
    const double slope = (y_next - y_j) / (x[j + 1] - x[j]);
    double value = slope * (q - x[j]) + y_j;
    // A NaN from the left, as when y[j] is infinite, is retried from the right; when both samples
    // are the same infinity, the slope is NaN both ways and the sample itself is returned.
    if (std::isnan(value)) {
        value = slope * (q - x[j + 1]) + y_next;
        if (std::isnan(value) && y_j == y_next)
            value = y_j;
    }
    return value;
}

std::vector<double> interp_held(std::span<const double> x, std::span<const double> y,
                                std::span<const double> xq) {
    // One sample is enough: every query that is not NaN then gives y[0].
    check_sizes(x, y, 1);
    std::vector<double> result(xq.size());
    for (std::size_t i = 0; i < xq.size(); ++i)
        result[i] = held_at(x, y, xq[i]);
    return result;
}

std::optional<InterpKind> interp_kind_from_name(std::string_view name) {
    static constexpr std::pair<std::string_view, InterpKind> NAMES[] = {
        {"linear", InterpKind::Linear},
        {"nearest", InterpKind::Nearest},
        {"previous", InterpKind::Previous},
        {"next", InterpKind::Next},
        {"zero", InterpKind::Zero},
        {"slinear", InterpKind::SLinear},
        {"quadratic", InterpKind::Quadratic},
        {"cubic", InterpKind::Cubic},
        {"0", InterpKind::Zero},
        {"1", InterpKind::SLinear},
        {"2", InterpKind::Quadratic},
        {"3", InterpKind::Cubic},
    };
    for (const auto& [text, kind] : NAMES)
        if (text == name)
            return kind;
    return std::nullopt;
}

std::vector<double> interp1d(std::span<const double> x, std::span<const double> y,
                             std::span<const double> xq, InterpKind kind) {
    const int order = spline_order(kind);
    // Splines need order + 1 samples; the other kinds need only one.
    check_sizes(x, y, order < 0 ? 1 : static_cast<std::size_t>(order) + 1);
    std::vector<double> result(xq.size(), NaN);
    if (order >= 0) {
        const BSpline spline = interpolating_spline(x, y, order);
        for (std::size_t i = 0; i < xq.size(); ++i)
            if (!outside(x, xq[i]))
                result[i] = spline(xq[i]);
        return result;
    }
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < xq.size(); ++i) {
        const double q = xq[i];
        if (std::isnan(q) || outside(x, q))
            continue;
        switch (kind) {
        case InterpKind::Linear:
            result[i] = held_at(x, y, q);
            break;
        case InterpKind::Nearest:
            result[i] = nearest_at(x, y, q);
            break;
        case InterpKind::Previous:
            // Last sample not above q; the clamp keeps the index inside y.
            result[i] = y[std::clamp<std::size_t>(search_right(x, q), 1, n) - 1];
            break;
        default: // Next
            // First sample not below q, so a query that lands on a sample takes that sample.
            result[i] = y[std::min(search_left(x, q), n - 1)];
            break;
        }
    }
    return result;
}

std::vector<double> pchip(std::span<const double> x, std::span<const double> y,
                          std::span<const double> xq) {
    check_sizes(x, y, 2);
    const std::vector<double> d = pchip_slopes(x, y);
    std::vector<double> result(xq.size(), NaN);
    for (std::size_t i = 0; i < xq.size(); ++i) {
        const double q = xq[i];
        if (std::isnan(q) || outside(x, q))
            continue;
        // The segment holding q; q = x[n-1] is taken by the last segment rather than one past it.
        const std::size_t j = std::min(search_right(x, q), x.size() - 1) - 1;
        const double h = x[j + 1] - x[j];
        const double m = (y[j + 1] - y[j]) / h;
        // Power-form coefficients of the cubic in t = q - x[j]: it starts at y[j] with slope d[j]
        // and reaches y[j] + m * h = y[j + 1] with slope d[j + 1] at t = h.
        const double c0 = (d[j] + d[j + 1] - 2 * m) / (h * h);
        const double c1 = (3 * m - 2 * d[j] - d[j + 1]) / h;
        const double t = q - x[j];
        result[i] = ((c0 * t + c1) * t + d[j]) * t + y[j];
    }
    return result;
}

} // namespace selkora
