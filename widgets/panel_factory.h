#pragma once
// The panels the main window can dock, by class name.
#include "common/value.h"
#include "widgets/generic_widget.h"

#include <string>
#include <vector>

namespace selkora {

struct PanelKind {
    std::string class_name;
    bool secondary; // docked on the right, else on the left
};

// The panels an instrument's flags can select, in docking order.
const std::vector<PanelKind>& known_panels();

// Whether the instrument's flag "widget_<short name>_enabled" exists and is true.
bool panel_enabled(const Instrument& instrument, const std::string& class_name);

// Builds and sets up the named panel with its options; nullptr when this program has no panel
// of that name, or none for this kind of instrument.
GenericWidget* make_panel(const std::string& class_name, Instrument& instrument, const Map& options,
                          QWidget* parent);

} // namespace selkora
