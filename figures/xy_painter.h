#pragma once
// One xy cell drawn with QCustomPlot: its axes framed around the data rectangle (tick labels and
// titles outside it) and the traces the figure first shows (traces hidden in the legend left out).
#include "corvex/figure/figure.h"
#include "figures/axis_ranges.h"

#include <QRectF>
#include <QSize>

class QCPPainter;

namespace corvex::figure {

void paint_xy_cell(QCPPainter& painter, QSize canvas, const QRectF& data_rect, const Figure& fig,
                   int row, int col, const CellScales& scales);

// The colour the library gives the k-th trace that names none.
Color default_trace_color(std::size_t trace_index);

} // namespace corvex::figure
