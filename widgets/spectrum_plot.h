#pragma once
// The spectrum plot: one trace per spectrum of the instrument, drawn as each spectrum arrives.
#include "common/value.h"
#include "instruments/signals.h"

#include <qcustomplot.h>

#include <string>
#include <vector>

namespace selkora {

// `values` with every NaN or infinite entry replaced by linear interpolation over `x` between
// the finite entries; the ends take the nearest finite value. Unchanged when none is finite.
std::vector<double> fill_non_finite(const std::vector<double>& x, std::vector<double> values);

class SpectrumPlot : public QCustomPlot {
    Q_OBJECT
public:
    // `axis_labels` holds any of x_label_name, x_label_units, y_label_name, y_label_units.
    explicit SpectrumPlot(const Map& axis_labels, QWidget* parent = nullptr);

    // Empties the plot and adds one trace per name over its x values, with the x range and the
    // allowed zoom spans taken from the x values.
    void prepare_traces(const std::vector<std::string>& names,
                        const std::vector<std::vector<double>>& x_values);
    void set_x_label(const std::string& name, const std::string& units);
    void set_y_label(const std::string& name, const std::string& units);
    // Draws every present entry that has x values.
    void set_spectra(const SpectrumData& spectra);

    double min_x_span() const { return min_span_; }
    double max_x_span() const { return max_span_; }

protected:
    // "View all" and "Save image...".
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void keep_x_span(const QCPRange& range);

    std::vector<std::vector<double>> x_values_;
    double min_span_ = 0;
    double max_span_ = 1;
};

} // namespace selkora
