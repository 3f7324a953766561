#pragma once
// The few numerics the HyperBB calibration needs, each matching its numpy/scipy counterpart:
// a not-a-knot cubic spline, bilinear interpolation on a regular grid with edge values held,
// and polynomial evaluation with the highest power first.
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace hyperbb {

// The cubic spline through (x, y) with not-a-knot ends, extrapolated by its end pieces.
// `x` is strictly ascending and holds at least four points.
class NotAKnotSpline {
public:
    NotAKnotSpline(std::vector<double> x, std::vector<double> y);
    double operator()(double at) const;

private:
    std::vector<double> x_, y_, second_derivative_;
};

// Horner's rule over coefficients from the highest power down.
double polyval(std::span<const double> coefficients, double at);

// The position of `at` on an ascending axis of `n` points given by `point(i)`: the lower index
// of its cell and the weight of the upper point, the value held at the ends. One point gives
// (0, 0).
struct AxisPosition {
    std::size_t lower;
    double weight;
};
AxisPosition locate(std::size_t n, const std::function<double(std::size_t)>& point, double at);

// Bilinear interpolation of a table over two strictly ascending axes, the edge values held
// outside them. `values` is row-major over (x, y).
class GridInterpolator {
public:
    GridInterpolator() = default;
    GridInterpolator(std::vector<double> x, std::vector<double> y, std::vector<double> values);
    double operator()(double x, double y) const;

private:
    std::vector<double> x_, y_, values_;
};

} // namespace hyperbb
