#pragma once
// A whole figure drawn on one painter: cells at their boxes, titles, annotations, shapes,
// tables, legend and colour bar, as the interactive figure first shows them.
#include "corvex/figure/figure.h"
#include "figures/axis_ranges.h"

#include <QRectF>
#include <QSize>
#include <QString>

class QCPPainter;
class QPainter;

namespace corvex::figure {

// Paints the figure over a canvas of `size` pixels (or points) with a white background.
void paint_figure(QCPPainter& painter, QSize size, const Figure& fig);

// The pieces, for pages that place the cells themselves.
struct Placement {
    QRectF plot_area; // the canvas less the figure's margins
    // A cell's box: its domain in the plot area.
    QRectF cell_box(const Grid& grid, int row, int col) const;
    // Pixel of a coordinate measured as `ref` says, x or y.
    double to_pixel(double v, const Ref& ref, bool x_axis, const Grid& grid,
                    const std::map<std::pair<int, int>, CellScales>& scales) const;
};

// One cell's content (plot with its axes, scene or table) with the cell's data rectangle or box
// at `box`, on a canvas of `canvas` size; shapes and annotations placed in that cell's data or
// domain coordinates come along.
void paint_cell(QCPPainter& painter, QSize canvas, const QRectF& box, const Figure& fig, int row,
                int col, const std::map<std::pair<int, int>, CellScales>& scales);

// The legend (when the figure shows one) and colour bars, placed in the plot area.
void paint_legend(QPainter& painter, const QRectF& plot_area, const Figure& fig);

// A table's cells as HTML (the fragments kept to the safe subset), for QTextDocument or a page.
QString table_html(const Table& table, const FigureStyle& style, double default_font_size);

} // namespace corvex::figure
