/*
 * Paints a whole figure with a Qt painter. It draws each non-empty grid cell as an xy plot, scene
 * or table, then subplot titles, the figure title, and shapes and annotations placed on the paper,
 * and finally the color bar and legend, so later items lie over earlier ones. Axis scales are
 * resolved once per figure and passed down. Placement turns paper, domain and data coordinates
 * into pixels.
 */
#include "figures/figure_painter.h"

#include "corvex/figure/colors.h"
#include "corvex/figure/rich_text.h"
#include "figures/qt_style.h"
#include "figures/scene_painter.h"
#include "figures/xy_painter.h"

#include <qcustomplot.h>

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cmath>

namespace corvex::figure {
namespace {

using Scales = std::map<std::pair<int, int>, CellScales>;

// Draws text with its anchor at `at`; multi-line texts stay together.
void draw_anchored(QPainter& painter, QPointF at, const QString& text, XAnchor h, YAnchor v) {
    // The text is laid out inside a 4000-pixel square whose matching edge or centre sits at `at`,
    // so Qt's alignment sets the text against the anchor; a right anchor spans at.x - 4000 to at.x
    // with AlignRight.
    constexpr double BIG = 4000;
    const int hf = h == XAnchor::left    ? Qt::AlignLeft
                   : h == XAnchor::right ? Qt::AlignRight
                                         : Qt::AlignHCenter;
    const int vf = v == YAnchor::top      ? Qt::AlignTop
                   : v == YAnchor::bottom ? Qt::AlignBottom
                                          : Qt::AlignVCenter;
    const double x = h == XAnchor::left    ? at.x()
                     : h == XAnchor::right ? at.x() - BIG
                                           : at.x() - BIG / 2;
    const double y = v == YAnchor::top      ? at.y()
                     : v == YAnchor::bottom ? at.y() - BIG
                                            : at.y() - BIG / 2;
    painter.drawText(QRectF(x, y, BIG, BIG), hf | vf, text);
}

// A paper reference never belongs to a cell.
bool in_cell(const Ref& ref, int row, int col) {
    return ref.kind != RefKind::paper && ref.cell.row == row && ref.cell.col == col;
}

// Annotations and shapes belong to a cell when either coordinate is measured in it.
template <class T> bool belongs_to(const T& item, int row, int col) {
    // An item whose x is in a cell belongs to that cell; when x is on paper, its y decides.
    return in_cell(item.xref, row, col) ||
           (item.xref.kind == RefKind::paper && in_cell(item.yref, row, col));
}
template <class T> bool on_paper(const T& item) {
    return item.xref.kind == RefKind::paper && item.yref.kind == RefKind::paper;
}

void draw_annotation(QPainter& painter, const Annotation& a, QPointF at, const Figure& fig) {
    painter.save();
    // The font size falls back from the annotation to the figure to the default; auto anchors
    // centre the text on its point.
    painter.setFont(
        figure_font(fig.style, a.font_size.value_or(fig.font_size.value_or(DEFAULT_FONT_SIZE))));
    painter.setPen(to_qcolor(a.font_color.value_or("black")));
    const XAnchor h = a.xanchor == XAnchor::auto_ ? XAnchor::center : a.xanchor;
    const YAnchor v = a.yanchor == YAnchor::auto_ ? YAnchor::middle : a.yanchor;
    draw_anchored(painter, at, static_text(a.text), h, v);
    painter.restore();
}

void draw_shape(QPainter& painter, const Shape& s, QPointF a, QPointF b, const QRectF& clip) {
    painter.save();
    painter.setClipRect(clip);
    QPen pen(to_qcolor(s.line.color.value_or("black")), s.line.width.value_or(DEFAULT_LINE_WIDTH));
    // Any dash other than dash and dot is drawn solid.
    pen.setStyle(s.line.dash == Dash::dash  ? Qt::DashLine
                 : s.line.dash == Dash::dot ? Qt::DotLine
                                            : Qt::SolidLine);
    painter.setPen(pen);
    painter.drawLine(a, b);
    painter.restore();
}

void paint_table(QPainter& painter, const QRectF& box, const Table& table, const Figure& fig) {
    // The HTML is laid out at the box's width, moved to the box's corner and clipped to the box,
    // so a table that is too long is cut off at the bottom.
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(figure_font(
        fig.style, table.font_size.value_or(fig.font_size.value_or(DEFAULT_FONT_SIZE))));
    doc.setHtml(table_html(table, fig.style, fig.font_size.value_or(DEFAULT_FONT_SIZE)));
    doc.setTextWidth(box.width());
    painter.save();
    painter.translate(box.topLeft());
    const QRectF clip(0, 0, box.width(), box.height());
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
}

// Items of the legend: groups in order of first appearance, each group's traces in order.
struct LegendEntry {
    const Scatter* trace;
    std::size_t index;
};
struct LegendGroup {
    std::string title;
    std::vector<LegendEntry> entries;
};

// A trace with an empty legend group skips the key search, so each such trace gets a group of its
// own. A named group keeps its first position and takes the first non-empty title among its
// traces.
std::vector<LegendGroup> legend_groups(const Figure& fig) {
    std::vector<LegendGroup> groups;
    std::vector<std::string> keys;
    for (std::size_t k = 0; k < fig.traces.size(); ++k) {
        const auto* s = std::get_if<Scatter>(&fig.traces[k]);
        if (!s || !s->show_legend)
            continue;
        auto it = s->legend_group.empty() ? keys.end()
                                          : std::find(keys.begin(), keys.end(), s->legend_group);
        if (it == keys.end()) {
            keys.push_back(s->legend_group);
            groups.push_back({s->legend_group_title, {}});
            it = keys.end() - 1;
        }
        auto& group = groups[static_cast<std::size_t>(it - keys.begin())];
        if (group.title.empty())
            group.title = s->legend_group_title;
        // The index is the trace's position in fig.traces and picks its default colour.
        group.entries.push_back({s, k});
    }
    return groups;
}

void draw_legend_sample(QPainter& painter, const Scatter& s, std::size_t index, QRectF sample) {
    // The colour falls back from line colour to marker colour to the trace's default colour;
    // traces that are not shown are drawn at half opacity.
    const Color base = s.line.color.value_or(s.marker.color.value_or(default_trace_color(index)));
    const double fade = s.visible == Visibility::shown ? 1.0 : 0.5;
    const double y = sample.center().y();
    if (s.fill != Fill::none) {
        QColor fill = s.fill_color ? to_qcolor(*s.fill_color, s.opacity * fade)
                                   : to_qcolor(base, 0.5 * s.opacity * fade);
        // The fill is a band 10 px tall around the middle line, inset 5 px on each side.
        painter.fillRect(QRectF(sample.left() + 5, y - 5, sample.width() - 10, 10), fill);
    }
    if (s.mode != Mode::markers) {
        // Line width is capped at 5 px and marker radius at 4 px, so large styles fit the row.
        painter.setPen(QPen(to_qcolor(s.line.color.value_or(base), s.opacity * fade),
                            std::min(5.0, s.line.width.value_or(DEFAULT_LINE_WIDTH))));
        painter.drawLine(QPointF(sample.left() + 5, y), QPointF(sample.right() - 5, y));
    }
    if (s.mode != Mode::lines) {
        const QColor c = to_qcolor(
            s.marker.color.value_or(s.marker.colors.empty() ? base : s.marker.colors.front()),
            s.opacity * fade);
        const double r = std::min(8.0, s.marker.size.value_or(DEFAULT_MARKER_SIZE)) / 2;
        const QPointF centre = sample.center();
        // Open circles and thin crosses are drawn as outlines; any other symbol becomes a filled
        // circle.
        switch (s.marker.symbol.value_or(Symbol::circle)) {
        case Symbol::circle_open:
            painter.setPen(QPen(c, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, r, r);
            break;
        case Symbol::x_thin:
            painter.setPen(QPen(c, 1));
            painter.drawLine(centre + QPointF(-r, -r), centre + QPointF(r, r));
            painter.drawLine(centre + QPointF(-r, r), centre + QPointF(r, -r));
            break;
        default:
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            painter.drawEllipse(centre, r, r);
        }
        painter.setBrush(Qt::NoBrush);
    }
}

// A position in the left or bottom third anchors at that side, one in the right or top third
// anchors at the far side, and anything else is centred; 1.02 gives right.
XAnchor auto_x(double x) {
    return x <= 1.0 / 3 ? XAnchor::left : x >= 2.0 / 3 ? XAnchor::right : XAnchor::center;
}
YAnchor auto_y(double y) {
    return y <= 1.0 / 3 ? YAnchor::bottom : y >= 2.0 / 3 ? YAnchor::top : YAnchor::middle;
}

void paint_color_bars(QPainter& painter, const QRectF& area, const Figure& fig) {
    const double font = fig.font_size.value_or(DEFAULT_FONT_SIZE);
    for (const Trace& t : fig.traces) {
        const auto* s = std::get_if<Scatter>(&t);
        // Only the first shown trace with a displayed scale draws a bar. The function returns
        // after it, and it also returns without a bar when that trace has no usable range.
        if (!s || !s->marker.scaled || !s->marker.scaled->show_scale ||
            s->visible != Visibility::shown)
            continue;
        const ScaledColors& sc = *s->marker.scaled;
        // Explicit cmin and cmax are used when set. Otherwise the huge start values give way to
        // the finite data, and with no finite data hi stays below lo, which the check below
        // catches, as it also catches NaN.
        double lo = sc.cmin.value_or(1e300), hi = sc.cmax.value_or(-1e300);
        for (double v : sc.values)
            if (std::isfinite(v)) {
                if (!sc.cmin)
                    lo = std::min(lo, v);
                if (!sc.cmax)
                    hi = std::max(hi, v);
            }
        if (!(hi >= lo))
            return;
        // The bar is 20 px wide and sits 2 percent of the area's width to its right. It runs from
        // 20 px below the area's top down to its bottom.
        const QRectF bar(area.right() + 0.02 * area.width(), area.top() + 20, 20,
                         area.height() - 20);
        QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
        // 33 evenly spaced stops sample the colour scale, from 0 at the bottom to 1 at the top.
        for (int k = 0; k <= 32; ++k)
            gradient.setColorAt(k / 32.0, to_qcolor(get_continuous_color(sc.scale, k / 32.0)));
        painter.save();
        painter.fillRect(bar, gradient);
        painter.setPen(Qt::black);
        painter.setFont(figure_font(fig.style, font));
        // Five ticks at quarters of the range, labelled to 4 significant digits; 0 to 8 gives 0,
        // 2, 4, 6 and 8.
        for (int k = 0; k <= 4; ++k) {
            const double v = lo + (hi - lo) * k / 4;
            const double y = bar.bottom() - bar.height() * k / 4;
            painter.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 4, y));
            draw_anchored(painter, {bar.right() + 6, y}, QString::number(v, 'g', 4), XAnchor::left,
                          YAnchor::middle);
        }
        draw_anchored(painter, {bar.left(), bar.top() - 4}, static_text(sc.colorbar_title),
                      XAnchor::left, YAnchor::bottom);
        painter.restore();
        return;
    }
}

} // namespace

QRectF Placement::cell_box(const Grid& grid, int row, int col) const {
    const Domain d = cell_domain(grid, row, col);
    // Domains are fractions of the plot area measured upwards, while pixel y grows downwards, so
    // the top edge comes from y1. A domain of y 0.5 to 1 starts at the plot area's top and is half
    // its height.
    return QRectF(plot_area.left() + d.x0 * plot_area.width(),
                  plot_area.top() + (1 - d.y1) * plot_area.height(),
                  (d.x1 - d.x0) * plot_area.width(), (d.y1 - d.y0) * plot_area.height());
}

double Placement::to_pixel(double v, const Ref& ref, bool x_axis, const Grid& grid,
                           const Scales& scales) const {
    QRectF area = plot_area;
    double f = v;
    // Paper coordinates are fractions of the plot area, and domain coordinates are fractions of
    // the cell box. Data coordinates go through the cell's scale, and a cell without a scale uses
    // the raw value as the fraction.
    if (ref.kind != RefKind::paper) {
        area = cell_box(grid, ref.cell.row, ref.cell.col);
        if (ref.kind == RefKind::data) {
            const auto it = scales.find({ref.cell.row, ref.cell.col});
            if (it != scales.end()) {
                const CellScales& s = it->second;
                f = (x_axis ? s.x : ref.cell.secondary_y ? s.y2 : s.y).fraction(v);
            }
        }
    }
    return x_axis ? area.left() + f * area.width() : area.bottom() - f * area.height();
}

QString table_html(const Table& table, const FigureStyle&, double default_font_size) {
    static constexpr const char* ALIGN[] = {"left", "center", "right"};
    const double font = table.font_size.value_or(default_font_size);
    // The padding splits, between top and bottom, the room a cell has beyond 1.2 times the font,
    // with a minimum of 2 px; font 12 with the default height 19.2 gives 2.4, so 2.
    const int padding =
        std::max(2, static_cast<int>((table.cell_height.value_or(font * 1.6) - font * 1.2) / 2));
    // Table data is stored by column. Rows run to the length of the longest column, and shorter
    // columns get empty cells.
    std::size_t rows = 0;
    for (const auto& column : table.columns)
        rows = std::max(rows, column.size());
    std::string html = "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"" +
                       std::to_string(padding) +
                       "\" style=\"font-size: " + std::to_string(static_cast<int>(font)) + "px\">";
    for (std::size_t r = 0; r < rows; ++r) {
        html += "<tr>";
        for (const auto& column : table.columns)
            html += std::string("<td align=\"") + ALIGN[static_cast<int>(table.align)] +
                    "\" bgcolor=\"" + escape_html(table.fill_color) + "\">" +
                    (r < column.size() ? safe_html(column[r]) : std::string()) + "</td>";
        html += "</tr>";
    }
    return QString::fromStdString(html + "</table>");
}

void paint_cell(QCPPainter& painter, QSize canvas, const QRectF& box, const Figure& fig, int row,
                int col, const Scales& scales) {
    const Cell& cell = fig.grid.cell(row, col);
    if (cell.kind == CellKind::xy) {
        // resolve_scales makes an entry for every xy cell, so this lookup finds one.
        paint_xy_cell(painter, canvas, box, fig, row, col, scales.at({row, col}));
    } else if (cell.kind == CellKind::scene) {
        paint_scene_cell(painter, box, fig, row, col);
    } else if (cell.kind == CellKind::table) {
        // Every table trace aimed at this cell is painted on the same box, in trace order.
        for (const Trace& t : fig.traces)
            if (const auto* table = std::get_if<Table>(&t);
                table && table->cell.row == row && table->cell.col == col)
                paint_table(painter, box, *table, fig);
    }
    // Only xy cells draw their own shapes and annotations.
    if (cell.kind != CellKind::xy)
        return;
    // Coordinates of this cell measured against `box` as its data rectangle.
    const auto pixel = [&](double v, const Ref& ref, bool x_axis) {
        // A coordinate measured elsewhere, such as a paper x beside this cell's y, is taken as a
        // fraction of this box rather than of the whole plot area.
        if (!in_cell(ref, row, col))
            return x_axis ? box.left() + v * box.width() : box.bottom() - v * box.height();
        double f = v;
        if (ref.kind == RefKind::data) {
            const CellScales& s = scales.at({row, col});
            f = (x_axis ? s.x : ref.cell.secondary_y ? s.y2 : s.y).fraction(v);
        }
        return x_axis ? box.left() + f * box.width() : box.bottom() - f * box.height();
    };
    // Shapes are clipped to the cell box.
    for (const Shape& s : fig.shapes)
        if (belongs_to(s, row, col))
            draw_shape(painter, s, {pixel(s.x0, s.xref, true), pixel(s.y0, s.yref, false)},
                       {pixel(s.x1, s.xref, true), pixel(s.y1, s.yref, false)}, box);
    for (const Annotation& a : fig.annotations)
        if (belongs_to(a, row, col))
            draw_annotation(painter, a, {pixel(a.x, a.xref, true), pixel(a.y, a.yref, false)}, fig);
}

void paint_legend(QPainter& painter, const QRectF& area, const Figure& fig) {
    // The color bar is drawn even when the legend is hidden.
    paint_color_bars(painter, area, fig);
    if (!legend_shown(fig))
        return;
    const auto groups = legend_groups(fig);
    if (groups.empty())
        return;
    const Legend& l = fig.legend;
    const double font = fig.font_size.value_or(DEFAULT_FONT_SIZE);
    painter.save();
    painter.setFont(figure_font(fig.style, font));
    const QFontMetricsF metrics(painter.font());
    const double line_h = std::max(metrics.height(), font * 1.6);
    const double sample_w = 40;
    const double gap = l.group_gap.value_or(10);
    // Sizes are measured before drawing: 4 px margins at top and bottom, one line for each group
    // title and entry, and the group gap between groups.
    double width = 0, height = 4;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g].title.empty()) {
            width = std::max(width, metrics.horizontalAdvance(static_text(groups[g].title)) + 8);
            height += line_h;
        }
        // Each entry needs the 40 px sample, its name and 8 px to spare.
        for (const auto& e : groups[g].entries)
            width = std::max(width,
                             sample_w + metrics.horizontalAdvance(static_text(e.trace->name)) + 8);
        height += line_h * groups[g].entries.size() + (g + 1 < groups.size() ? gap : 0);
    }
    height += 4;
    // x and y are fractions of the plot area; the defaults 1.02 and 1.0 put the legend just right
    // of the plot area, at its top.
    const double x = l.x.value_or(1.02), y = l.y.value_or(1.0);
    // Without an explicit x, the default 1.02 is anchored left, so the legend starts outside the
    // plot; an explicit x is anchored by thirds.
    const XAnchor xa = l.xanchor != XAnchor::auto_ ? l.xanchor : l.x ? auto_x(x) : XAnchor::left;
    const YAnchor ya = l.yanchor != YAnchor::auto_ ? l.yanchor : auto_y(y);
    const double px = area.left() + x * area.width(), py = area.bottom() - y * area.height();
    const double left = xa == XAnchor::left    ? px
                        : xa == XAnchor::right ? px - width
                                               : px - width / 2;
    const double top = ya == YAnchor::top      ? py
                       : ya == YAnchor::bottom ? py - height
                                               : py - height / 2;
    const QRectF frame(left, top, width, height);
    const QColor background = to_qcolor(l.bg_color.value_or("white"));
    if (background.alpha() > 0)
        painter.fillRect(frame, background);
    // When no width is given, a 1 px border is drawn if the style asks for borders or a border
    // colour is set.
    const double border = l.border_width.value_or(fig.style.border || l.border_color ? 1.0 : 0.0);
    if (border > 0) {
        painter.setPen(QPen(to_qcolor(l.border_color.value_or("black")), border));
        painter.drawRect(frame);
    }
    double row_top = top + 4;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g].title.empty()) {
            painter.setPen(Qt::black);
            draw_anchored(painter, {left + 4, row_top + line_h / 2}, static_text(groups[g].title),
                          XAnchor::left, YAnchor::middle);
            row_top += line_h;
        }
        for (const auto& e : groups[g].entries) {
            draw_legend_sample(painter, *e.trace, e.index, QRectF(left, row_top, sample_w, line_h));
            QColor text(Qt::black);
            // The names of traces that are not shown are written at half opacity, to match their
            // samples.
            if (e.trace->visible != Visibility::shown)
                text.setAlphaF(0.5);
            painter.setPen(text);
            draw_anchored(painter, {left + sample_w, row_top + line_h / 2},
                          static_text(e.trace->name), XAnchor::left, YAnchor::middle);
            row_top += line_h;
        }
        row_top += gap;
    }
    painter.restore();
}

void paint_figure(QCPPainter& painter, QSize size, const Figure& fig) {
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const ResolvedMargins m = resolved_margins(fig.margin);
    // The plot area is the canvas minus the margins, kept at least 1 px each way so cell boxes
    // never get zero or negative size.
    Placement place{QRectF(m.l, m.t, std::max(1.0, size.width() - m.l - m.r),
                           std::max(1.0, size.height() - m.t - m.b))};
    const auto scales = resolve_scales(fig);
    const Grid& grid = fig.grid;
    for (int r = 1; r <= grid.rows(); ++r)
        for (int c = 1; c <= grid.cols(); ++c)
            if (grid.cell(r, c).kind != CellKind::empty)
                paint_cell(painter, size, place.cell_box(grid, r, c), fig, r, c, scales);

    painter.setPen(Qt::black);
    painter.setFont(
        figure_font(fig.style, grid.title_font_size.value_or(DEFAULT_SUBPLOT_TITLE_SIZE)));
    for (int r = 1; r <= grid.rows(); ++r)
        for (int c = 1; c <= grid.cols(); ++c)
            if (const Cell& cell = grid.cell(r, c); !cell.title.empty()) {
                const QRectF box = place.cell_box(grid, r, c);
                // Subplot titles sit 2 px above their cell box, centred on it.
                draw_anchored(painter, {box.center().x(), box.top() - 2}, static_text(cell.title),
                              XAnchor::center, YAnchor::bottom);
            }
    if (!fig.title.text.empty()) {
        painter.setFont(
            figure_font(fig.style, fig.title.font_size.value_or(DEFAULT_TITLE_FONT_SIZE)));
        draw_anchored(painter, {size.width() / 2.0, m.t / 2}, static_text(fig.title.text),
                      XAnchor::center, YAnchor::middle);
    }
    // Only items with both coordinates on paper are drawn here, clipped to the whole canvas; items
    // tied to an xy cell were drawn by paint_cell.
    for (const Shape& s : fig.shapes)
        if (on_paper(s))
            draw_shape(painter, s,
                       {place.to_pixel(s.x0, s.xref, true, grid, scales),
                        place.to_pixel(s.y0, s.yref, false, grid, scales)},
                       {place.to_pixel(s.x1, s.xref, true, grid, scales),
                        place.to_pixel(s.y1, s.yref, false, grid, scales)},
                       QRectF(QPointF(0, 0), size));
    for (const Annotation& a : fig.annotations)
        if (on_paper(a))
            draw_annotation(painter, a,
                            {place.to_pixel(a.x, a.xref, true, grid, scales),
                             place.to_pixel(a.y, a.yref, false, grid, scales)},
                            fig);
    // The legend is painted last so it lies over the plots and annotations.
    paint_legend(painter, place.plot_area, fig);
}

} // namespace corvex::figure
