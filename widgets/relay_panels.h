#pragma once
// The panels of an Ontrak module's relays: a FlowControlWidget per switch valve and a
// PumpControlWidget per pump. They never talk to the module: they set the schedule of the
// driver's relay at their `id`, which the driver's reader applies at its next cycle.
#include "widgets/generic_widget.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace selkora {

class Relay;

class FlowControlWidget : public GenericWidget {
    Q_OBJECT
public:
    FlowControlWidget(Instrument& instrument, int id, QWidget* parent = nullptr);

    const int id;

    // Shows the panel, with its choices applied, when the driver's switch `id` is enabled.
    void setup() override;
    void reset() override { setup(); }

public slots:
    void set_switch_mode();
    void set_switch_timing();

private:
    Relay* relay() const;

    QRadioButton *filter_, *total_, *hourly_, *interval_;
    QGroupBox* schedule_;
    QLabel* first_label_;
    QSpinBox *first_, *duration_;
};

class PumpControlWidget : public GenericWidget {
    Q_OBJECT
public:
    PumpControlWidget(Instrument& instrument, int id, QWidget* parent = nullptr);

    const int id;

    // Shows the panel, on the hourly schedule, when the driver's pump `id` is enabled.
    void setup() override;
    void reset() override { setup(); }

public slots:
    void toggle_pump();
    void set_timing();

private:
    Relay* relay() const;

    QPushButton* toggle_;
    QSpinBox* on_;
};

} // namespace selkora
