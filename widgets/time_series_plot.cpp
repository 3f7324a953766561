#include "widgets/time_series_plot.h"

#include "widgets/plot_style.h"

#include <cmath>

namespace selkora {

TimeSeriesPlot::TimeSeriesPlot(QWidget* parent) : QCustomPlot(parent) {
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setDateTimeFormat("HH:mm:ss");
    xAxis->setTicker(ticker);
    xAxis->setLabel("Time (UTC)");
    yAxis->setLabel("Signal");
    xAxis->grid()->setVisible(false);
    yAxis->grid()->setVisible(true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Vertical);
    axisRect()->setRangeZoom(Qt::Vertical);
    legend->setVisible(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    apply_plot_colors(*this);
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
    for (std::size_t i = 0; i < data_.size(); ++i) {
        QVector<double> keys, values;
        for (std::size_t k = 0; k < times.size(); ++k) {
            double v = data_[i].data()[k];
            if (std::isinf(v))
                v = 0;
            if (!std::isnan(v) && !std::isnan(times[k])) {
                keys.push_back(times[k]);
                values.push_back(v);
            }
        }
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
