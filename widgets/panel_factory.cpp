/*
 * Maps panel class names to their instrument flags and constructors. known_panels lists the
 * flag-driven panels with their dock side, and panel_enabled reads the matching flag through a
 * member pointer. make_panel builds a panel from a static table of factories and runs its setup()
 * before returning it. A name missing from a table gives false or nullptr rather than an error.
 */
#include "widgets/panel_factory.h"

#include "widgets/aux_data_widget.h"
#include "widgets/corvex_cal_widget.h"
#include "widgets/metadata_widget.h"
#include "widgets/monitor_widget.h"
#include "widgets/relay_panels.h"
#include "widgets/select_channel_widget.h"

#include <functional>
#include <map>

namespace selkora {

const std::vector<PanelKind>& known_panels() {
    // FlowControlWidget and PumpControlWidget are listed here but have no entry in panel_enabled's
    // table, so that check is false for them.
    static const std::vector<PanelKind> panels = {
        {"AuxDataWidget", false}, {"FlowControlWidget", true}, {"CorvexCalWidget", true},
        {"MetadataWidget", true}, {"PumpControlWidget", true}, {"SelectChannelWidget", false},
    };
    return panels;
}

bool panel_enabled(const Instrument& instrument, const std::string& class_name) {
    // Flow and pump panels have no flag: drivers load them through widgets_to_load.
    static const std::map<std::string, bool Instrument::*> flags = {
        {"AuxDataWidget", &Instrument::widget_aux_data_enabled},
        {"CorvexCalWidget", &Instrument::widget_corvex_cal_enabled},
        {"MetadataWidget", &Instrument::widget_metadata_enabled},
        {"SelectChannelWidget", &Instrument::widget_select_channel_enabled},
    };
    const auto it = flags.find(class_name);
    // A name without a flag entry yields false before the member pointer is dereferenced.
    return it != flags.end() && instrument.*(it->second);
}

GenericWidget* make_panel(const std::string& class_name, Instrument& instrument, const Map& options,
                          QWidget* parent) {
    using Factory = std::function<GenericWidget*(Instrument&, const Map&, QWidget*)>;
    // The relay panels take their relay number from the option "id" (0 when absent).
    const auto id = [](const Map& o) {
        const Value* v = o.find("id");
        // A non-integer "id", such as text, also falls back to relay 0.
        return v && v->is_int() ? static_cast<int>(v->as_int()) : 0;
    };
    // The table is built on the first call only, and it can make a MonitorWidget even though
    // known_panels omits it.
    static const std::map<std::string, Factory> factories = {
        {"AuxDataWidget",
         [](Instrument& i, const Map&, QWidget* p) { return new AuxDataWidget(i, p); }},
        // Only a Corvex driver offers the console the panel drives.
        {"CorvexCalWidget",
         [](Instrument& i, const Map&, QWidget* p) -> GenericWidget* {
             return dynamic_cast<CorvexControl*>(&i) ? new CorvexCalWidget(i, p) : nullptr;
         }},
        {"FlowControlWidget", [id](Instrument& i, const Map& o,
                                   QWidget* p) { return new FlowControlWidget(i, id(o), p); }},
        {"MetadataWidget",
         [](Instrument& i, const Map&, QWidget* p) { return new MetadataWidget(i, p); }},
        {"MonitorWidget",
         [](Instrument& i, const Map&, QWidget* p) { return new MonitorWidget(i, p); }},
        {"PumpControlWidget", [id](Instrument& i, const Map& o,
                                   QWidget* p) { return new PumpControlWidget(i, id(o), p); }},
        {"SelectChannelWidget",
         [](Instrument& i, const Map&, QWidget* p) { return new SelectChannelWidget(i, p); }},
    };
    const auto it = factories.find(class_name);
    if (it == factories.end())
        return nullptr;
    GenericWidget* panel = it->second(instrument, options, parent);
    if (!panel)
        return nullptr;
    // setup() runs only on a panel that was actually built, so a nullptr from the Corvex check is
    // passed on untouched.
    panel->setup();
    return panel;
}

} // namespace selkora
