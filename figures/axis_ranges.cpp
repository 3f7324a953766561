/*
 * Works out the range each axis first shows, either from its explicit range or from the visible
 * scatter data it draws, and maps values to fractions along the axis. Axes are resolved through
 * their leader cell, so every cell that shares an axis gets the same range.
 */
#include "figures/axis_ranges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvex::figure {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Starts inverted, with infinity over minus infinity, so empty() holds until a finite value
// arrives; NaN and infinities are skipped.
struct Extent {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool padded = false;
    bool has_zero = false;

    bool empty() const { return lo > hi; }
    void add(double v) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
};

enum class Which { x, y, y2 };

const Axis& axis_of(const Grid& grid, const CellRef& c, Which which) {
    const Cell& cell = grid.cell(c.row, c.col);
    return which == Which::x ? cell.x : which == Which::y ? cell.y : cell.y2;
}

bool has_markers(const Scatter& s) {
    return s.mode != Mode::lines;
}

// The scale of the axes led by `leader`, from the traces those axes draw.
AxisScale scale_of(const Figure& fig, const CellRef& leader, Which which) {
    const Grid& grid = fig.grid;
    const Axis& own = axis_of(grid, leader, which);
    AxisScale scale;
    scale.type = own.type;
    scale.reversed = own.reversed;
    // An explicit range is returned as given, with no padding and no zero inclusion.
    if (own.range) {
        scale.lo = (*own.range)[0];
        scale.hi = (*own.range)[1];
        return scale;
    }
    Extent e;
    for (const Trace& trace : fig.traces) {
        const auto* s = std::get_if<Scatter>(&trace);
        if (!s || s->visible != Visibility::shown)
            continue;
        const CellRef& c = s->cell;
        // x traces join through a shared x leader, y traces through a shared y leader on the
        // primary side, and secondary-y traces only in the leader's own cell.
        const bool mine = which == Which::x ? x_axis_leader(grid, c.row, c.col) == leader
                          : which == Which::y
                              ? !c.secondary_y && y_axis_leader(grid, c.row, c.col) == leader
                              : c.secondary_y && c.row == leader.row && c.col == leader.col;
        if (!mine)
            continue;
        for (double v : which == Which::x ? s->x : s->y)
            e.add(scale.to_axis(v));
        // y extents are always padded; x extents are padded only when the trace draws markers.
        e.padded = e.padded || which != Which::x || has_markers(*s);
        e.has_zero = e.has_zero || (which != Which::x && s->fill == Fill::to_zero_y);
    }
    if (e.empty()) {
        scale.lo = -1;
        scale.hi = which == Which::x ? 6 : 4;
        return scale;
    }
    const bool from_zero = own.range_from_zero || e.has_zero;
    if (from_zero && own.type != AxisType::log) {
        e.lo = std::min(e.lo, 0.0);
        e.hi = std::max(e.hi, 0.0);
    }
    // Example: padded data from 2 to 12 gives 1.5 to 12.5. With zero included it becomes 0 to
    // 12.6, because the side pinned at zero gets no pad. A single value 3 gives 2 to 4.
    if (e.lo == e.hi) {
        e.lo -= 1;
        e.hi += 1;
    } else if (e.padded) {
        const double pad = 0.05 * (e.hi - e.lo);
        if (!(from_zero && e.lo == 0))
            e.lo -= pad;
        if (!(from_zero && e.hi == 0))
            e.hi += pad;
    }
    scale.lo = e.lo;
    scale.hi = e.hi;
    return scale;
}

} // namespace

double AxisScale::to_axis(double value) const {
    if (type != AxisType::log)
        return value;
    return value > 0 ? std::log10(value) : NaN;
}

// Example: on a log axis with lo 0 and hi 2, the value 10 sits at 0.5, and still at 0.5 when
// reversed. On a linear 0 to 10 axis, 2.5 sits at 0.25, or 0.75 when reversed.
double AxisScale::fraction(double value) const {
    const double f = (to_axis(value) - lo) / (hi - lo);
    return reversed ? 1.0 - f : f;
}

std::map<std::pair<int, int>, CellScales> resolve_scales(const Figure& fig) {
    const Grid& grid = fig.grid;
    std::map<std::pair<int, int>, CellScales> scales;
    // Rows and columns count from 1. Only xy cells get an entry, and they get y2 only when the
    // cell has a secondary y axis.
    for (int r = 1; r <= grid.rows(); ++r)
        for (int c = 1; c <= grid.cols(); ++c) {
            if (grid.cell(r, c).kind != CellKind::xy)
                continue;
            CellScales& s = scales[{r, c}];
            s.x = scale_of(fig, x_axis_leader(grid, r, c), Which::x);
            s.y = scale_of(fig, y_axis_leader(grid, r, c), Which::y);
            if (grid.cell(r, c).secondary_y)
                s.y2 = scale_of(fig, {r, c}, Which::y2);
        }
    return scales;
}

// Unlike scale_of, this adds no padding and no zero; with no finite values the range is 0 to 1.
std::pair<double, double> scene_range(const Axis& axis, const std::vector<double>& values) {
    if (axis.range)
        return {(*axis.range)[0], (*axis.range)[1]};
    AxisScale scale;
    scale.type = axis.type;
    Extent e;
    for (double v : values)
        e.add(scale.to_axis(v));
    if (e.empty())
        return {0, 1};
    if (e.lo == e.hi)
        return {e.lo - 1, e.hi + 1};
    return {e.lo, e.hi};
}

} // namespace corvex::figure
