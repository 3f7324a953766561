#pragma once
// The base of every panel docked in the main window. A panel loads the form
// "widget_<short name>.ui", reaches the instrument through its members and signals, and is
// rebuilt from those members whenever the instrument's setup changes.
#include "instruments/instrument.h"

#include <QWidget>

#include <string>

namespace selkora {

// "AuxDataWidget" -> "aux_data_widget": "_" before every inner capital, lower case.
std::string short_name_of(const std::string& class_name);

class GenericWidget : public QWidget {
    Q_OBJECT
public:
    // Loads "widget_" + short name less "_widget" + ".ui". The factory (make_panel) calls
    // setup() once the panel is built.
    GenericWidget(Instrument& instrument, const std::string& short_name, QWidget* parent = nullptr);

    // True panels take the dock's free height, so their dock gets no spacer.
    virtual bool expanding() const { return false; }

    virtual void setup() = 0;
    // After the instrument's setup changed.
    virtual void reset() {}
    // On the main window's clear button.
    virtual void clear() {}
    // On every instrument status update.
    virtual void counter_reset() {}

protected:
    Instrument& instrument_;
};

} // namespace selkora
