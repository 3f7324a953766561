/*
 * Plots one spectrum trace per name against fixed x values set by prepare_traces, which also
 * derives the allowed x span. set_spectra then refreshes the y data after filling non-finite
 * samples. keep_x_span limits zoom so the x range never exceeds the full data width or shrinks
 * below that width divided by the longest x vector's length. prepare_traces must run first:
 * set_spectra skips spectra that have no matching graph and x vector.
 */
#include "widgets/spectrum_plot.h"

#include "widgets/plot_style.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace selkora {
namespace {

std::string text_or(const Map& labels, const char* key, const char* fallback) {
    const Value* value = labels.find(key);
    // Non-text values fall back just like missing ones.
    return value && value->is_text() ? value->as_text() : fallback;
}

QString axis_text(const std::string& name, const std::string& units) {
    return QString::fromStdString(units.empty() ? name : name + " (" + units + ")");
}

} // namespace

// Replaces each non-finite value by linear interpolation in x between its nearest finite
// neighbours, or by the nearest finite value at either end. For example, x {0,1,2} with values
// {1,NaN,3} gives {1,2,3}, and {NaN,4,NaN} gives {4,4,4}. Input that is all finite or all
// non-finite is returned as is.
std::vector<double> fill_non_finite(const std::vector<double>& x, std::vector<double> values) {
    std::vector<std::size_t> finite;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::isfinite(values[i]))
            finite.push_back(i);
    if (finite.empty() || finite.size() == values.size())
        return values;
    std::size_t next = 0; // first finite index at or after i
    for (std::size_t i = 0; i < values.size(); ++i) {
        // next only moves forward, so the whole pass is linear in the number of values.
        while (next < finite.size() && finite[next] < i)
            ++next;
        if (next < finite.size() && finite[next] == i)
            continue;
        if (next == 0) {
            values[i] = values[finite.front()];
        } else if (next == finite.size()) {
            values[i] = values[finite.back()];
        } else {
            const std::size_t a = finite[next - 1], b = finite[next];
            // t runs from 0 at a to 1 at b.
            const double t = (x[i] - x[a]) / (x[b] - x[a]);
            values[i] = values[a] + t * (values[b] - values[a]);
        }
    }
    return values;
}

SpectrumPlot::SpectrumPlot(const Map& axis_labels, QWidget* parent) : QCustomPlot(parent) {
    set_x_label(text_or(axis_labels, "x_label_name", "Wavelength"),
                text_or(axis_labels, "x_label_units", "nm"));
    set_y_label(text_or(axis_labels, "y_label_name", "Signal"),
                text_or(axis_labels, "y_label_units", ""));
    xAxis->grid()->setVisible(true);
    yAxis->grid()->setVisible(true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    legend->setVisible(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    apply_plot_colors(*this);
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &SpectrumPlot::keep_x_span);
}

void SpectrumPlot::set_x_label(const std::string& name, const std::string& units) {
    xAxis->setLabel(axis_text(name, units));
}

void SpectrumPlot::set_y_label(const std::string& name, const std::string& units) {
    yAxis->setLabel(axis_text(name, units));
}

void SpectrumPlot::prepare_traces(const std::vector<std::string>& names,
                                  const std::vector<std::vector<double>>& x_values) {
    clearGraphs();
    x_values_ = x_values;
    for (std::size_t i = 0; i < names.size(); ++i) {
        QCPGraph* graph = addGraph();
        graph->setName(QString::fromStdString(names[i]));
        graph->setPen(trace_pen(i));
    }
    double xmin = 0, xmax = 1;
    std::size_t nx = 1;
    // Traces with no x values get a default range of 0 to 10.
    if (!names.empty() && (x_values.empty() || x_values.front().empty())) {
        xmax = 10;
    } else if (!names.empty()) {
        // Starting from infinities lets the first non-empty vector set both bounds.
        xmin = INFINITY;
        xmax = -INFINITY;
        for (const auto& x : x_values) {
            if (x.empty())
                continue;
            const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
            xmin = std::min(xmin, *lo);
            xmax = std::max(xmax, *hi);
            nx = std::max(nx, x.size());
        }
    }
    max_span_ = xmax - xmin;
    // For example, x from 400 to 700 with 301 points gives a max span of 300 and a min span just
    // under 1.
    min_span_ = max_span_ / static_cast<double>(nx);
    xAxis->setRange(xmin, xmax);
    replot(rpQueuedReplot);
}

void SpectrumPlot::keep_x_span(const QCPRange& range) {
    // A span of zero or less, as with a single x value, disables the limits.
    if (max_span_ <= 0)
        return;
    const double span = std::clamp(range.size(), min_span_, max_span_);
    // Setting the range emits rangeChanged again, but the clamped span then passes unchanged,
    // which ends the recursion.
    if (span != range.size())
        xAxis->setRange(range.center(), span, Qt::AlignCenter);
}

void SpectrumPlot::set_spectra(const SpectrumData& spectra) {
    for (std::size_t i = 0; i < spectra.size() && i < x_values_.size(); ++i) {
        if (!spectra[i] || static_cast<int>(i) >= graphCount())
            continue;
        const auto& x = x_values_[i];
        const auto values = fill_non_finite(x, *spectra[i]);
        // Only the common length is plotted, so surplus x or y samples are dropped.
        const std::size_t n = std::min(x.size(), values.size());
        graph(static_cast<int>(i))
            ->setData(
                QVector<double>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n)),
                QVector<double>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    yAxis->rescale();
    replot(rpQueuedReplot);
}

void SpectrumPlot::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction("View all", this, [this] {
        // Centres the full x span on the current view, then rescales all axes to the data.
        xAxis->setRange(xAxis->range().center(), max_span_, Qt::AlignCenter);
        rescaleAxes();
        replot();
    });
    menu.addAction("Save image...", this, [this] {
        const QString file =
            QFileDialog::getSaveFileName(this, "Save spectrum plot", QString(), "PNG (*.png)");
        if (!file.isEmpty())
            savePng(file);
    });
    menu.exec(event->globalPos());
}

} // namespace selkora
