/*
 * Paints one 2-D cell by building a throwaway QCustomPlot sized to the whole canvas, with its axis
 * rect placed over the cell's data rectangle. The bottom and primary y axes are styled and given
 * the precomputed scales; the top axis and the other side then mirror them or carry a secondary y
 * axis. Scatter traces become QCPGraphs when x never decreases or a fill is asked for, and
 * QCPCurves otherwise. Per-point colours go to a PointCloud. The plot is finally rendered into the
 * caller's painter, vectorised unless the target is an image.
 */
#include "figures/xy_painter.h"

#include "corvex/figure/colors.h"
#include "figures/qt_style.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace corvex::figure {
namespace {

// Markers with a colour per point. Where several points land on one pixel only the last is
// drawn: it would cover the others exactly, and a spectrum of a whole profile has millions.
class PointCloud : public QCPAbstractPlottable {
public:
    // Copies the coordinates and takes the already computed colours; markers are drawn as circles
    // of diameter size.
    PointCloud(QCPAxis* key, QCPAxis* value, const Scatter& s, std::vector<QColor> colors,
               double size)
        : QCPAbstractPlottable(key, value), x_(s.x), y_(s.y), colors_(std::move(colors)),
          radius_(size / 2), open_(s.marker.symbol == Symbol::circle_open) {}

    // Returning -1 makes these points unselectable.
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain domain) const override {
        return range(x_, found, domain);
    }
    QCPRange getValueRange(bool& found, QCP::SignDomain domain,
                           const QCPRange& = QCPRange()) const override {
        return range(y_, found, domain);
    }

protected:
    // Keeps one slot per pixel of the clip rectangle (plus one for the right and bottom edges)
    // holding the last point index that lands there. The survivors are then drawn in pixel order,
    // not trace order.
    void draw(QCPPainter* painter) override {
        const QRect area = clipRect();
        const int w = area.width() + 1, h = area.height() + 1;
        std::vector<int> last(static_cast<std::size_t>(w) * h, -1);
        std::vector<QPointF> at(x_.size());
        // Points beyond the shortest of x, y and colours are ignored.
        const std::size_t n = std::min({x_.size(), y_.size(), colors_.size()});
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(x_[i]) || !std::isfinite(y_[i]))
                continue;
            const QPointF p = coordsToPixels(x_[i], y_[i]);
            const int px = static_cast<int>(std::lround(p.x())) - area.left();
            const int py = static_cast<int>(std::lround(p.y())) - area.top();
            if (px < 0 || py < 0 || px >= w || py >= h)
                continue;
            at[i] = p;
            // A later point on the same pixel replaces the earlier one.
            last[static_cast<std::size_t>(py) * w + px] = static_cast<int>(i);
        }
        // Open circles get a pen in each point's colour and no brush; filled ones get no pen and a
        // brush in the point's colour.
        painter->setPen(open_ ? QPen() : QPen(Qt::NoPen));
        for (int i : last) {
            if (i < 0)
                continue;
            const QColor& c = colors_[static_cast<std::size_t>(i)];
            if (open_) {
                painter->setPen(QPen(c, 1));
                painter->setBrush(Qt::NoBrush);
            } else {
                painter->setBrush(c);
            }
            painter->drawEllipse(at[static_cast<std::size_t>(i)], radius_, radius_);
        }
    }
    void drawLegendIcon(QCPPainter*, const QRectF&) const override {}

private:
    // Only finite values count. Log axes ask for sdPositive, so non-positive values are left out.
    // With no value found, found is false and an empty range is returned.
    static QCPRange range(const std::vector<double>& v, bool& found, QCP::SignDomain domain) {
        QCPRange r(1e300, -1e300);
        found = false;
        for (double d : v)
            if (std::isfinite(d) && (domain != QCP::sdPositive || d > 0) &&
                (domain != QCP::sdNegative || d < 0)) {
                r.lower = std::min(r.lower, d);
                r.upper = std::max(r.upper, d);
                found = true;
            }
        return found ? r : QCPRange();
    }

    std::vector<double> x_, y_;
    std::vector<QColor> colors_;
    double radius_;
    bool open_;
};

// Any side other than right, top or bottom maps to the left axis.
QCPAxis::AxisType qcp_side(Side side) {
    switch (side) {
    case Side::right:
        return QCPAxis::atRight;
    case Side::top:
        return QCPAxis::atTop;
    case Side::bottom:
        return QCPAxis::atBottom;
    default:
        return QCPAxis::atLeft;
    }
}

void set_range(QCPAxis* axis, const AxisScale& s) {
    if (s.type == AxisType::log) {
        axis->setScaleType(QCPAxis::stLogarithmic);
        axis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
        axis->setNumberFormat("eb");
        axis->setNumberPrecision(0);
        // Log scales hold exponents, so the axis range is 10^lo to 10^hi. Example: lo -1, hi 3
        // gives 0.1 to 1000.
        axis->setRange(std::pow(10.0, s.lo), std::pow(10.0, s.hi));
    } else {
        if (s.type == AxisType::date) {
            QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
            ticker->setDateTimeSpec(Qt::UTC);
            // Date values are seconds. Spans over two days (172800 s) label dates only; shorter
            // spans add the time of day.
            ticker->setDateTimeFormat(s.hi - s.lo > 2 * 86400 ? "MMM d\nyyyy"
                                                              : "HH:mm:ss\nMMM d, yyyy");
            axis->setTicker(ticker);
        }
        axis->setRange(s.lo, s.hi);
    }
    axis->setRangeReversed(s.reversed);
}

// The style's frame: a black line with outside ticks; exponents as powers.
void style_axis(QCPAxis* axis, const Axis& a, const FigureStyle& style, double font_size,
                bool labels) {
    axis->setVisible(a.visible);
    axis->setBasePen(QPen(Qt::black, 1));
    axis->setTickPen(QPen(Qt::black, 1));
    axis->setTickLengthIn(0);
    axis->setTickLengthOut(5);
    axis->setSubTicks(false);
    axis->setTickLabels(labels);
    axis->setTickLabelFont(figure_font(style, font_size));
    // Titles are 14/12 of the tick label size, so 12 pt labels get 14 pt titles.
    axis->setLabelFont(figure_font(style, font_size * 14 / 12));
    axis->setLabel(static_text(a.title));
    axis->setLabelColor(a.title_color ? to_qcolor(*a.title_color) : QColor(Qt::black));
    // Only linear axes get a number format; log axes keep the one set_range gave them.
    if (a.type == AxisType::linear) {
        axis->setNumberFormat(a.integer_ticks ? "f" : "gbc");
        axis->setNumberPrecision(a.integer_ticks ? 0 : 6);
    }
    // The grid is off unless the axis asks for it.
    axis->grid()->setVisible(a.show_grid.value_or(false));
    axis->grid()->setPen(QPen(QColor(232, 232, 232), 1));
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

// A frame side without labels, following `axis`.
void mirror(QCPAxis* mirror_axis, QCPAxis* axis) {
    mirror_axis->setVisible(axis->visible());
    mirror_axis->setBasePen(axis->basePen());
    mirror_axis->setTickPen(axis->tickPen());
    mirror_axis->setTickLengthIn(0);
    mirror_axis->setTickLengthOut(5);
    mirror_axis->setSubTicks(false);
    mirror_axis->setTickLabels(false);
    mirror_axis->setScaleType(axis->scaleType());
    // Sharing the ticker, scale and range puts the mirror's ticks at the same places as the source
    // axis; it must run after set_range on the source.
    mirror_axis->setTicker(axis->ticker());
    mirror_axis->setRange(axis->range());
    mirror_axis->setRangeReversed(axis->rangeReversed());
    mirror_axis->grid()->setVisible(false);
}

// NaN values are skipped, so gaps in a sorted series still count as sorted.
bool non_decreasing(const std::vector<double>& x) {
    double previous = -std::numeric_limits<double>::infinity();
    for (double v : x) {
        if (std::isnan(v))
            continue;
        if (v < previous)
            return false;
        previous = v;
    }
    return true;
}

// Open circles and thin crosses get a pen at least 1 wide and no brush; the plus uses a pen a
// third of the marker size.
QCPScatterStyle scatter_style(const Marker& m, const QColor& color) {
    const double size = m.size.value_or(DEFAULT_MARKER_SIZE);
    const QColor edge = m.line_color ? to_qcolor(*m.line_color, color.alphaF()) : color;
    const double edge_width = m.line_width.value_or(1);
    switch (m.symbol.value_or(Symbol::circle)) {
    case Symbol::circle_open:
        return QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(color, std::max(1.0, edge_width)),
                               Qt::NoBrush, size);
    case Symbol::x_thin:
        return QCPScatterStyle(QCPScatterStyle::ssCross, QPen(color, std::max(1.0, edge_width)),
                               Qt::NoBrush, size);
    case Symbol::cross:
        return QCPScatterStyle(QCPScatterStyle::ssPlus, QPen(color, size / 3), Qt::NoBrush, size);
    case Symbol::square:
        // Squares and diamonds are filled with the trace colour, outlined with the marker's line
        // colour when one is given.
        return QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(edge, m.line_width.value_or(0)),
                               color, size);
    case Symbol::diamond:
        return QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(edge, m.line_width.value_or(0)),
                               color, size);
    default:
        // The default is a filled disc with a 0.5 outline in its own colour unless a line width is
        // set.
        return QCPScatterStyle(QCPScatterStyle::ssDisc,
                               m.line_width ? QPen(edge, *m.line_width) : QPen(color, 0.5), color,
                               size);
    }
}

// The marker colour of every point of a trace with per-point colours.
std::vector<QColor> point_colors(const Scatter& s) {
    // Scaled values go through the colour scale; otherwise each colour string is converted once
    // and reused for repeats.
    std::vector<QColor> colors;
    if (s.marker.scaled) {
        const ScaledColors& sc = *s.marker.scaled;
        double lo = sc.cmin.value_or(std::numeric_limits<double>::infinity());
        double hi = sc.cmax.value_or(-std::numeric_limits<double>::infinity());
        if (!sc.cmin || !sc.cmax)
            for (double v : sc.values)
                if (std::isfinite(v)) {
                    if (!sc.cmin)
                        lo = std::min(lo, v);
                    if (!sc.cmax)
                        hi = std::max(hi, v);
                }
        std::vector<QColor> table(256);
        for (int k = 0; k < 256; ++k)
            table[k] = to_qcolor(get_continuous_color(sc.scale, k / 255.0), s.opacity);
        colors.reserve(sc.values.size());
        for (double v : sc.values) {
            // Example: cmin 0, cmax 4 and v = 1 give t = 0.25 and table entry 64. Non-finite
            // values become transparent, so their points draw nothing.
            const double t = hi > lo ? (v - lo) / (hi - lo) : 0.0;
            colors.push_back(
                std::isfinite(v)
                    ? table[static_cast<std::size_t>(std::lround(std::clamp(t, 0.0, 1.0) * 255))]
                    : QColor(Qt::transparent));
        }
    } else {
        std::unordered_map<std::string, QColor> seen;
        colors.reserve(s.marker.colors.size());
        for (const auto& c : s.marker.colors) {
            auto it = seen.find(c);
            if (it == seen.end())
                it = seen.emplace(c, to_qcolor(c, s.opacity)).first;
            colors.push_back(it->second);
        }
    }
    return colors;
}

} // namespace

// Cycles through ten colours by the trace's index in the whole figure; trace 12 gets colour 2.
Color default_trace_color(std::size_t trace_index) {
    return QUALITATIVE[trace_index % 10];
}

// Only Scatter traces of this row and column are drawn; the caller's painter state is restored
// afterwards.
void paint_xy_cell(QCPPainter& painter, QSize canvas, const QRectF& data_rect, const Figure& fig,
                   int row, int col, const CellScales& scales) {
    const Grid& grid = fig.grid;
    const Cell& cell = grid.cell(row, col);
    const double font_size = fig.font_size.value_or(DEFAULT_FONT_SIZE);

    // Plottables and items created below with new belong to this plot and are freed with it.
    QCustomPlot plot;
    plot.setBackground(Qt::NoBrush);
    plot.setAntialiasedElements(QCP::aeAll);
    QCPAxisRect* rect = plot.axisRect();
    rect->setAutoMargins(QCP::msNone);
    rect->setMinimumSize(0, 0);
    // QRect::right() is left + width - 1, hence the -1. Example: canvas 600 wide and right 549
    // give a right margin of 50.
    const QRect r = data_rect.toRect();
    rect->setMargins(QMargins(r.left(), r.top(), canvas.width() - r.right() - 1,
                              canvas.height() - r.bottom() - 1));

    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* x_mirror = rect->axis(QCPAxis::atTop);
    const Side y_side = cell.y.side.value_or(Side::left);
    // The primary y axis sits left unless the cell asks for right; y_other is the opposite side.
    QCPAxis* y = rect->axis(qcp_side(y_side == Side::right ? Side::right : Side::left));
    QCPAxis* y_other = rect->axis(y_side == Side::right ? QCPAxis::atLeft : QCPAxis::atRight);

    style_axis(x, cell.x, fig.style, font_size, shows_tick_labels(grid, row, col, true));
    set_range(x, scales.x);
    mirror(x_mirror, x);
    style_axis(y, cell.y, fig.style, font_size, shows_tick_labels(grid, row, col, false));
    set_range(y, scales.y);
    QCPAxis* y2 = nullptr;
    if (cell.secondary_y) {
        const Side side2 = cell.y2.side.value_or(y_side == Side::right ? Side::left : Side::right);
        // A secondary axis on the same side as the primary is added as an extra axis there, and
        // the unused opposite side is hidden. Otherwise it takes the opposite side.
        y2 = qcp_side(side2) == y->axisType() ? rect->addAxis(y->axisType()) : y_other;
        style_axis(y2, cell.y2, fig.style, font_size, cell.y2.show_tick_labels.value_or(true));
        set_range(y2, scales.y2);
        if (y2 != y_other)
            y_other->setVisible(false);
        else
            y_other->setVisible(true);
    } else {
        y_other->setVisible(true);
        mirror(y_other, y);
    }
    x_mirror->setVisible(cell.x.visible);

    // Draws a line at value 0 across the current x range, only when a zero-line width or colour is
    // given; it must come after set_range.
    const auto zero_line = [&](QCPAxis* value_axis, const Axis& a) {
        if (!a.zero_line_width && !a.zero_line_color)
            return;
        auto* line = new QCPItemStraightLine(&plot);
        line->setClipAxisRect(rect);
        for (auto* p : {line->point1, line->point2})
            p->setAxes(x, value_axis);
        line->point1->setCoords(x->range().lower, 0);
        line->point2->setCoords(x->range().upper, 0);
        line->setPen(
            QPen(to_qcolor(a.zero_line_color.value_or("black")), a.zero_line_width.value_or(1)));
    };
    zero_line(y, cell.y);
    if (y2)
        zero_line(y2, cell.y2);

    // The last graph on each y axis (0 primary, 1 secondary), used as the partner for fills to the
    // next y.
    QCPGraph* previous_graph[2] = {nullptr, nullptr};
    for (std::size_t k = 0; k < fig.traces.size(); ++k) {
        const auto* s = std::get_if<Scatter>(&fig.traces[k]);
        if (!s || s->cell.row != row || s->cell.col != col)
            continue;
        // A trace asks for the secondary axis in vain when the cell has none; it then uses the
        // primary axis.
        const int which = s->cell.secondary_y && y2 ? 1 : 0;
        if (s->visible != Visibility::shown)
            continue;
        QCPAxis* value_axis = which ? y2 : y;
        // The base colour is the line colour, else the marker colour, else the default for the
        // trace's index in the whole figure.
        const Color base = s->line.color.value_or(s->marker.color.value_or(default_trace_color(k)));
        const QColor line_color = to_qcolor(s->line.color.value_or(base), s->opacity);
        const QColor marker_color = to_qcolor(s->marker.color.value_or(base), s->opacity);
        QPen pen(line_color, s->line.width.value_or(DEFAULT_LINE_WIDTH));
        pen.setStyle(s->line.dash == Dash::dash  ? Qt::DashLine
                     : s->line.dash == Dash::dot ? Qt::DotLine
                                                 : Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
        const bool lines = s->mode != Mode::markers;
        const bool markers = s->mode != Mode::lines;
        // With per-point colours the graph or curve draws no markers, and a PointCloud draws them
        // instead.
        const bool per_point = markers && (s->marker.scaled || !s->marker.colors.empty());
        const QCPScatterStyle marker =
            markers && !per_point ? scatter_style(s->marker, marker_color) : QCPScatterStyle();
        const QVector<double> xs(s->x.begin(), s->x.end()), ys(s->y.begin(), s->y.end());

        // QCPGraph keeps its data sorted by x, so it is used only when x is already non-decreasing
        // or a fill needs it. The true flag skips the sort.
        if (non_decreasing(s->x) || s->fill != Fill::none) {
            auto* g = plot.addGraph(x, value_axis);
            g->setData(xs, ys, true);
            g->setPen(lines ? pen : QPen(Qt::NoPen));
            g->setLineStyle(lines ? QCPGraph::lsLine : QCPGraph::lsNone);
            g->setScatterStyle(marker);
            g->setAdaptiveSampling(true);
            if (s->fill != Fill::none) {
                QColor fill = s->fill_color ? to_qcolor(*s->fill_color, s->opacity) : line_color;
                if (!s->fill_color)
                    fill.setAlphaF(fill.alphaF() * 0.5);
                g->setBrush(fill);
                if (s->fill == Fill::to_next_y)
                    g->setChannelFillGraph(previous_graph[which]);
            }
            previous_graph[which] = g;
        } else {
            // A curve keeps the points in trace order by giving each its index as the parameter,
            // so loops and back-tracks draw as given.
            auto* curve = new QCPCurve(x, value_axis);
            QVector<double> t(xs.size());
            std::iota(t.begin(), t.end(), 0.0);
            curve->setData(t, xs, ys, true);
            curve->setPen(lines ? pen : QPen(Qt::NoPen));
            curve->setLineStyle(lines ? QCPCurve::lsLine : QCPCurve::lsNone);
            curve->setScatterStyle(marker);
        }
        // Added after the line, so the coloured markers lie on top of it.
        if (per_point)
            new PointCloud(x, value_axis, *s, point_colors(*s),
                           s->marker.size.value_or(DEFAULT_MARKER_SIZE));
    }

    // PDF, SVG and other non-image devices get vectorised, non-cosmetic drawing, so pen widths
    // scale with the figure.
    const bool vector = painter.device() && painter.device()->devType() != QInternal::Image;
    painter.save();
    painter.setMode(QCPPainter::pmVectorized, vector);
    painter.setMode(QCPPainter::pmNonCosmetic, vector);
    plot.toPainter(&painter, canvas.width(), canvas.height());
    painter.restore();
}

} // namespace corvex::figure
