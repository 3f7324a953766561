#pragma once
// The colours of the main window and its plots.
#include <QColor>
#include <QPen>

#include <array>
#include <cstddef>

class QCustomPlot;

namespace selkora {

inline constexpr const char* BACKGROUND_COLOR = "#F8F8F2";
inline constexpr const char* FOREGROUND_COLOR = "#26292C";

// Pen colours of plot traces: trace i takes entry i modulo 10.
inline constexpr std::array<const char*, 10> COLOR_SET = {
    "#1f77b4", "#2ca02c", "#ff7f0e", "#d62728", "#9467bd",
    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

inline QPen trace_pen(std::size_t i) {
    return QPen(QColor(COLOR_SET[i % COLOR_SET.size()]), 2);
}

// Background, foreground, axis and legend colours of a plot.
void apply_plot_colors(QCustomPlot& plot);

} // namespace selkora
