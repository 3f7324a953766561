/*
 * Binds form controls to the schedule of one relay of an Ontrak driver, which relay_of looks up
 * from the panel's id on every call. FlowControlWidget maps four radio buttons to relay modes and
 * two spin boxes to the relay's timing. PumpControlWidget switches between forced on and hourly
 * and sets the on duration. Each slot returns early when the instrument is not an Ontrak or the id
 * is out of range, so the panels never keep a relay pointer.
 */
#include "widgets/relay_panels.h"

#include "common/utc_time.h"
#include "instruments/ontrak.h"
#include "widgets/form_loader.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace selkora {
namespace {

// The driver's relay at `id`, or nullptr (another driver, or a relay not in use).
Relay* relay_of(Instrument& instrument, int id) {
    // Negative ids and ids past the end of relays give nullptr, e.g. id 3 with three relays.
    auto* ontrak = dynamic_cast<Ontrak*>(&instrument);
    if (!ontrak || id < 0 || id >= static_cast<int>(ontrak->relays.size()))
        return nullptr;
    return ontrak->relays[static_cast<std::size_t>(id)].get();
}

bool enabled_at(const std::vector<bool>& flags, int id) {
    // Out-of-range ids count as disabled instead of indexing past the flags.
    return id >= 0 && id < static_cast<int>(flags.size()) && flags[static_cast<std::size_t>(id)];
}

} // namespace

// ---------------------------------------------------------------- flow control

FlowControlWidget::FlowControlWidget(Instrument& instrument, int id, QWidget* parent)
    : GenericWidget(instrument, "flow_control_widget", parent), id(id),
      filter_(form_control<QRadioButton>(this, "radio_instrument_control_filter")),
      total_(form_control<QRadioButton>(this, "radio_instrument_control_total")),
      hourly_(form_control<QRadioButton>(this, "radio_instrument_control_hourly")),
      interval_(form_control<QRadioButton>(this, "radio_instrument_control_interval")),
      schedule_(form_control<QGroupBox>(this, "group_box_instrument_control_filter_schedule")),
      first_label_(form_control<QLabel>(this, "label_instrument_control_filter_start_every")),
      first_(form_control<QSpinBox>(this, "spinbox_instrument_control_filter_start_every")),
      duration_(form_control<QSpinBox>(this, "spinbox_instrument_control_filter_duration")) {
    // The title names the relay, e.g. "Switch 2" for id 2.
    form_control<QGroupBox>(this, "group_box_instrument_control")
        ->setTitle("Switch " + QString::number(id));
    for (QRadioButton* radio : {filter_, total_, hourly_, interval_})
        connect(radio, &QRadioButton::clicked, this, &FlowControlWidget::set_switch_mode);
    for (QSpinBox* box : {first_, duration_})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this,
                &FlowControlWidget::set_switch_timing);
}

Relay* FlowControlWidget::relay() const {
    return relay_of(instrument_, id);
}

void FlowControlWidget::setup() {
    // setup() pushes the form's current choices into the relay, so after reset() the relay follows
    // the form again.
    if (!enabled_at(instrument_.widget_flow_controls_enabled, id) || !relay()) {
        hide();
        return;
    }
    set_switch_mode();
    set_switch_timing();
    show();
}

void FlowControlWidget::set_switch_mode() {
    Relay* r = relay();
    if (!r)
        return;
    // With no radio button checked, the relay mode stays unchanged.
    if (filter_->isChecked()) {
        r->mode = Relay::ON;
        schedule_->setEnabled(false);
    } else if (total_->isChecked()) {
        r->mode = Relay::OFF;
        schedule_->setEnabled(false);
    } else if (hourly_->isChecked()) {
        r->mode = Relay::HOURLY;
        schedule_->setEnabled(true);
        first_label_->setText("Start at minute");
        first_->setValue(r->hourly_start_at);
        // This is called explicitly because setValue emits valueChanged only when the value
        // actually changes.
        set_switch_timing();
    } else if (interval_->isChecked()) {
        // The cycle begins with its "off" part now.
        r->interval_start = now_utc_seconds() - r->on_duration * 60.0;
        r->mode = Relay::INTERVAL;
        schedule_->setEnabled(true);
        first_label_->setText("Every (min)");
        first_->setValue(r->off_duration);
        set_switch_timing();
    }
}

// The first spin box holds the start minute in hourly mode and the off minutes in interval mode;
// in the other modes only on_duration is updated.
void FlowControlWidget::set_switch_timing() {
    Relay* r = relay();
    if (!r)
        return;
    if (hourly_->isChecked())
        r->hourly_start_at = first_->value();
    else if (interval_->isChecked())
        r->off_duration = first_->value();
    r->on_duration = duration_->value();
}

// ---------------------------------------------------------------- pump control

PumpControlWidget::PumpControlWidget(Instrument& instrument, int id, QWidget* parent)
    : GenericWidget(instrument, "pump_control_widget", parent), id(id),
      toggle_(form_control<QPushButton>(this, "pb_toggle_pump")),
      on_(form_control<QSpinBox>(this, "spinbox_pump_on")) {
    form_control<QGroupBox>(this, "group_box_pump_control")
        ->setTitle("Pump " + QString::number(id));
    connect(toggle_, &QPushButton::clicked, this, &PumpControlWidget::toggle_pump);
    connect(on_, qOverload<int>(&QSpinBox::valueChanged), this, &PumpControlWidget::set_timing);
}

Relay* PumpControlWidget::relay() const {
    return relay_of(instrument_, id);
}

void PumpControlWidget::setup() {
    Relay* r = relay();
    if (!enabled_at(instrument_.widget_pump_controls_enabled, id) || !r) {
        hide();
        return;
    }
    // Back on the hourly schedule, even with the button pressed in.
    r->mode = Relay::HOURLY;
    set_timing();
    show();
}

void PumpControlWidget::toggle_pump() {
    Relay* r = relay();
    if (!r)
        return;
    // Checked forces the relay on; unchecked returns it to the hourly schedule rather than to off.
    if (toggle_->isChecked()) {
        toggle_->setText("FORCE PUMP ON");
        r->mode = Relay::ON;
    } else {
        toggle_->setText("Force Pump On");
        r->mode = Relay::HOURLY;
    }
}

void PumpControlWidget::set_timing() {
    Relay* r = relay();
    if (!r)
        return;
    // The pump always starts at minute 0 of each hour; only its on duration is set by the user.
    r->hourly_start_at = 0;
    r->on_duration = on_->value();
}

} // namespace selkora
