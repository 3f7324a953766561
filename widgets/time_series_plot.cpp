/*
 * Keeps a rolling window of timestamped samples and draws them as time-series traces on a UTC
 * clock axis. rebuild() must run first, since it creates the timestamp buffer that append() and
 * redraw() dereference. append() only stores samples; redraw() turns the buffers into graph data,
 * breaks lines at the indices time_series_gaps() returns, and rescales. The mouse handlers and
 * redraw() share automatic_signal_range_, which decides whether the signal axis follows the data.
 */
#include "widgets/time_series_plot.h"

#include "widgets/plot_style.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selkora {

std::vector<std::size_t> time_series_gaps(const std::vector<double>& times) {
    // Only non-NaN timestamps count as samples, so the unfilled start of the buffer is skipped;
    // with fewer than three there is no meaningful typical interval and no gap is reported.
    std::vector<std::size_t> samples;
    for (std::size_t k = 0; k < times.size(); ++k)
        if (!std::isnan(times[k]))
            samples.push_back(k);
    if (samples.size() < 3)
        return {};
    std::vector<double> intervals;
    for (std::size_t i = 1; i < samples.size(); ++i)
        intervals.push_back(times[samples[i]] - times[samples[i - 1]]);
    // The median is found on a copy so that intervals[i] still lines up with samples[i + 1]. For
    // an even count this takes the upper middle. Example: times 0, 1, 2, 10 give intervals 1, 1,
    // 8, a median of 1 and a threshold of max(3, 2) = 3, so sample index 3 starts a gap.
    std::vector<double> sorted = intervals;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                     sorted.end());
    const double typical = sorted[sorted.size() / 2];
    const double gap = std::max(TimeSeriesPlot::GAP_FACTOR * typical, TimeSeriesPlot::MIN_GAP);
    std::vector<std::size_t> gaps;
    for (std::size_t i = 0; i < intervals.size(); ++i)
        if (intervals[i] > gap)
            gaps.push_back(samples[i + 1]);
    return gaps;
}

UtcTimeTicker::UtcTimeTicker() {
    setDateTimeSpec(Qt::UTC);
    setDateTimeFormat("HH:mm:ss");
}

double UtcTimeTicker::getTickStep(const QCPRange& range) {
    step_ = QCPAxisTickerDateTime::getTickStep(range);
    return step_;
}

QString UtcTimeTicker::getTickLabel(double tick, const QLocale& locale, QChar format_char,
                                    int precision) {
    const QString seconds =
        QCPAxisTickerDateTime::getTickLabel(tick, locale, format_char, precision);
    // Relies on step_ having been stored by getTickStep for the current range; a step of a second
    // or more, or an unset non-positive one, keeps the plain seconds label.
    if (step_ >= 1.0 || step_ <= 0)
        return seconds;
    // Example: a step of 0.05 gives 2 decimals, and a tick at 12.25 s gets the suffix ".25".
    const int decimals = step_ >= 0.1 ? 1 : step_ >= 0.01 ? 2 : 3;
    const double fraction = tick - std::floor(tick);
    const auto scaled = static_cast<long>(std::llround(fraction * std::pow(10.0, decimals)));
    return seconds + "." + QString::number(scaled).rightJustified(decimals, '0');
}

TimeSeriesPlot::TimeSeriesPlot(QWidget* parent) : QCustomPlot(parent) {
    xAxis->setTicker(QSharedPointer<UtcTimeTicker>::create());
    xAxis->setLabel("Time (UTC)");
    yAxis->setLabel("Signal");
    xAxis->grid()->setVisible(false);
    yAxis->grid()->setVisible(true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Dragging and zooming act on the signal axis only; the time axis is set by every redraw().
    axisRect()->setRangeDrag(Qt::Vertical);
    axisRect()->setRangeZoom(Qt::Vertical);
    legend->setVisible(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    apply_plot_colors(*this);
    // A wheel turn or a left-button drag hands the signal range to the operator until a double
    // click.
    connect(this, &QCustomPlot::mouseWheel, this, [this] { automatic_signal_range_ = false; });
    connect(this, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        if (event->buttons() & Qt::LeftButton)
            automatic_signal_range_ = false;
    });
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this] {
        automatic_signal_range_ = true;
        yAxis->rescale();
        replot(rpQueuedReplot);
    });
}

void TimeSeriesPlot::rebuild(const std::vector<std::string>& legend_names) {
    timestamps_ = std::make_unique<RingBuffer>(BUFFER_LENGTH);
    data_.assign(legend_names.size(), RingBuffer(BUFFER_LENGTH));
    clearGraphs();
    for (std::size_t i = 0; i < legend_names.size(); ++i) {
        QCPGraph* graph = addGraph();
        graph->setName(QString::fromStdString(legend_names[i]));
        graph->setPen(trace_pen(i));
    }
    replot(rpQueuedReplot);
}

void TimeSeriesPlot::append(const std::vector<double>& values, double timestamp) {
    timestamps_->append(timestamp);
    for (std::size_t i = 0; i < data_.size(); ++i)
        data_[i].append(values.at(i));
}

void TimeSeriesPlot::redraw() {
    const auto& times = timestamps_->data();
    const std::vector<std::size_t> gaps = time_series_gaps(times);
    for (std::size_t i = 0; i < data_.size(); ++i) {
        QVector<double> keys, values;
        auto next_gap = gaps.begin();
        for (std::size_t k = 0; k < times.size(); ++k) {
            // QCustomPlot draws no line across a NaN point: one in each pause breaks the line,
            // so that a pause never reads as data.
            if (next_gap != gaps.end() && *next_gap == k) {
                ++next_gap;
                if (!keys.empty()) {
                    // The NaN break point is keyed halfway between the last drawn point and the
                    // first sample after the gap.
                    keys.push_back((keys.back() + times[k]) / 2);
                    values.push_back(std::numeric_limits<double>::quiet_NaN());
                }
            }
            double v = data_[i].data()[k];
            if (std::isinf(v))
                v = 0;
            if (!std::isnan(v) && !std::isnan(times[k])) {
                keys.push_back(times[k]);
                values.push_back(v);
            }
        }
        // A trace with no drawable point keeps whatever data it had before.
        if (!keys.empty())
            graph(static_cast<int>(i))->setData(keys, values, true);
    }
    xAxis->rescale();
    if (automatic_signal_range_)
        yAxis->rescale();
    ++redraw_count_;
    replot(rpQueuedReplot);
}

} // namespace selkora
