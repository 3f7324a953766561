/*
 * Gives a plot the shared light background and dark foreground: its background, every axis of its
 * main axis rect, and its legend.
 */
#include "widgets/plot_style.h"

#include <qcustomplot.h>

namespace selkora {

void apply_plot_colors(QCustomPlot& plot) {
    const QColor foreground(FOREGROUND_COLOR);
    plot.setBackground(QColor(BACKGROUND_COLOR));
    // All four axes are covered, hidden ones included.
    for (QCPAxis* axis : plot.axisRect()->axes()) {
        axis->setBasePen(QPen(foreground));
        axis->setTickPen(QPen(foreground));
        axis->setSubTickPen(QPen(foreground));
        axis->setTickLabelColor(foreground);
        axis->setLabelColor(foreground);
    }
    plot.legend->setBrush(QColor(BACKGROUND_COLOR));
    plot.legend->setTextColor(foreground);
    plot.legend->setBorderPen(QPen(foreground));
}

} // namespace selkora
