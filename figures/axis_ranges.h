#pragma once
// The ranges a figure first shows: each axis' own range, else the extent of the traces it draws
// (traces hidden in the legend left out), padded as the interactive library pads it; shared axes
// take their leader's range.
#include "corvex/figure/figure.h"

#include <map>
#include <utility>

namespace corvex::figure {

struct AxisScale {
    double lo = 0, hi = 1; // in axis units: log10 of the values on log axes
    AxisType type = AxisType::linear;
    bool reversed = false;

    // A value in axis units (not-a-number for a non-positive value on a log axis).
    double to_axis(double value) const;
    // The fraction 0 (bottom or left) to 1 (top or right) of a value along the axis.
    double fraction(double value) const;
};

struct CellScales {
    AxisScale x, y, y2;
};

// Every xy cell's scales, by (row, column).
std::map<std::pair<int, int>, CellScales> resolve_scales(const Figure& fig);

// Range of finite values (in axis units) of a scene axis, or its own range.
std::pair<double, double> scene_range(const Axis& axis, const std::vector<double>& values);

} // namespace corvex::figure
