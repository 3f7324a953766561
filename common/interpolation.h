#pragma once
// One-dimensional interpolation that gives, value for value, what numpy and scipy give:
// numpy.interp, scipy's interp1d (bounds_error=False, fill_value=nan) and
// PchipInterpolator(extrapolate=False). x is ascending and as long as y.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace selkora {

// numpy.interp: linear, the end values held outside x.
std::vector<double> interp_held(std::span<const double> x, std::span<const double> y,
                                std::span<const double> xq);

// Where numpy.interp reads one query point q of ascending x: between samples j and j + 1, or at
// sample j alone (q on a sample or beyond an end). Found once, it serves every y over the same x,
// so many series (the channels of a spectrum) interpolate at the cost of one search.
struct HeldPoint {
    double q = 0;
    std::size_t j = 0;
    bool between = false;
};
HeldPoint held_point(std::span<const double> x, double q);
// The value at the point from y[j] and, between samples, y[j + 1]; a NaN query gives itself.
double held_value(const HeldPoint& point, std::span<const double> x, double y_j, double y_next);

// The kinds of interp1d: "linear", "nearest" (a query on a midpoint takes the lower
// neighbour), "previous", "next", and the splines of order 0 to 3 "zero", "slinear",
// "quadratic", "cubic" (make_interp_spline's default knots: not-a-knot for "cubic").
enum class InterpKind { Linear, Nearest, Previous, Next, Zero, SLinear, Quadratic, Cubic };

// nullopt for a name that is not a kind; the spline orders 0 to 3 are accepted as "0" to "3".
std::optional<InterpKind> interp_kind_from_name(std::string_view name);

// interp1d(x, y, kind, bounds_error=False, fill_value=nan): not-a-number outside [x0, xn].
// A quadratic or cubic spline through a non-finite sample is not-a-number everywhere.
// ValueError when x has fewer points than the kind needs (2, or order + 1 for splines).
std::vector<double> interp1d(std::span<const double> x, std::span<const double> y,
                             std::span<const double> xq, InterpKind kind);

// PchipInterpolator(x, y, extrapolate=False): monotone cubic Hermite with Fritsch-Carlson
// slopes, not-a-number outside [x0, xn]. ValueError for fewer than 2 points.
std::vector<double> pchip(std::span<const double> x, std::span<const double> y,
                          std::span<const double> xq);

} // namespace selkora
