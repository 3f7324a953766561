#pragma once
// The members a driver adds for the main window and its panels beyond the flags of Instrument:
// spectrum traces, auxiliary row names, channel selection, metadata keys, commands. A driver
// that offers any of them derives from this class as well as from Instrument; the window finds
// them with dynamic_cast and treats a driver without them as having none.
#include "common/value.h"
#include "instruments/instrument.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selkora {

struct AxisLabel {
    std::string name;
    std::string units;
};

class InstrumentGuiMembers {
public:
    virtual ~InstrumentGuiMembers() = default;

    // Spectrum plot: any of x_label_name, x_label_units, y_label_name, y_label_units.
    Map spectrum_plot_axis_labels;
    std::vector<std::string> spectrum_plot_trace_names;
    std::vector<std::vector<double>> spectrum_plot_x_values;
    // Relabel the spectrum axes after each setup.
    std::optional<AxisLabel> spectrum_plot_x_label;
    std::optional<AxisLabel> spectrum_plot_y_label;

    // Auxiliary data panel rows.
    std::vector<std::string> widget_aux_data_variable_names;

    // Channel selection: every selectable name, and the plotted ones in plotting order (also
    // the time-series legend). The lock is held while the selection changes.
    std::vector<std::string> widget_active_timeseries_variables_names;
    std::optional<std::vector<std::string>> widget_active_timeseries_variables_selected;
    std::timed_mutex active_timeseries_variables_lock;
    virtual void update_active_timeseries_variables(const std::string& /*name*/, bool /*state*/) {}

    // Metadata panel: (key, child names) and one frame counter per key.
    std::vector<std::pair<std::string, std::vector<std::string>>> widget_metadata_keys;
    std::vector<std::int64_t> widget_metadata_frame_counters;

    // Monitor panel: sends a command line; true when it was sent.
    virtual bool send_cmd(const std::string& /*text*/) { return false; }
    // Exit confirmation of the Corvex driver: a warning text, empty when all is well.
    virtual std::string check_kvs_sn() const { return {}; }
};

// The driver's GUI members, or nullptr when it adds none.
inline InstrumentGuiMembers* gui_members(Instrument& instrument) {
    return dynamic_cast<InstrumentGuiMembers*>(&instrument);
}

inline const InstrumentGuiMembers* gui_members(const Instrument& instrument) {
    return dynamic_cast<const InstrumentGuiMembers*>(&instrument);
}

} // namespace selkora
