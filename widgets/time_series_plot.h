#pragma once
// The live time-series plot: one ring buffer of timestamps and one per trace, 240 samples
// each, drawn against a UTC time axis. The owner decides when to redraw.
#include "instruments/ring_buffer.h"

#include <qcustomplot.h>

#include <string>
#include <vector>

namespace selkora {

// Indices k of `times` (oldest first, NaN before the first sample) whose sample comes after a
// gap: more than GAP_FACTOR times the typical interval of the samples (their median interval)
// and at least MIN_GAP seconds after the sample before it.
std::vector<std::size_t> time_series_gaps(const std::vector<double>& times);

// UTC clock labels of the time axis. Ticks closer than a second apart carry the tenths (or
// hundredths, thousandths) their step needs, so that neighbouring labels always differ.
class UtcTimeTicker : public QCPAxisTickerDateTime {
public:
    UtcTimeTicker();

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar format_char,
                         int precision) override;

private:
    double step_ = 1.0;
};

class TimeSeriesPlot : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr std::size_t BUFFER_LENGTH = 240;
    static constexpr double GAP_FACTOR = 3;
    static constexpr double MIN_GAP = 2; // seconds

    explicit TimeSeriesPlot(QWidget* parent = nullptr);

    // New, empty buffers and one trace per legend entry.
    void rebuild(const std::vector<std::string>& legend);
    bool has_buffers() const { return !data_.empty() || timestamps_; }
    std::size_t trace_count() const { return data_.size(); }
    // Appends one sample per trace; `values` has trace_count() entries.
    void append(const std::vector<double>& values, double timestamp);
    // Sets every trace from its buffer (finite points only, infinities drawn as 0, every line
    // broken where the data paused) and re-enables the automatic time range. The signal range
    // follows the data too, until the operator pans or zooms it; a double click gives it back to
    // the data.
    void redraw();
    bool signal_range_automatic() const { return automatic_signal_range_; }

    const RingBuffer& timestamps() const { return *timestamps_; }
    const RingBuffer& trace_buffer(std::size_t i) const { return data_.at(i); }
    int redraw_count() const { return redraw_count_; }

private:
    std::unique_ptr<RingBuffer> timestamps_;
    std::vector<RingBuffer> data_;
    int redraw_count_ = 0;
    bool automatic_signal_range_ = true;
};

} // namespace selkora
