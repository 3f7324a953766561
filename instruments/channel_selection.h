#pragma once
// The channels a driver plots as time series, chosen by the operator from the channel-selection
// panel: the selectable names in groups (c and a of an ACS meter, the angles of a LISST), one
// mask per group, the reset flag that tells the main window to rebuild its traces, and the timed
// lock between the reader thread and the window. The names and the selected names live in the
// driver's InstrumentGuiMembers, where the panel reads them.
#include "instruments/instrument_gui_members.h"
#include "instruments/signals.h"

#include <spdlog/logger.h>

#include <chrono>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace selkora {

class ChannelSelection {
public:
    using Wait = std::chrono::milliseconds;
    // How long the user-interface thread waits for the lock when a box is ticked.
    static constexpr Wait INTERFACE_WAIT{250};
    // How long a setup waits before it gives up with a ValueError.
    static constexpr Wait SETUP_WAIT{500};

    ChannelSelection(InstrumentGuiMembers& members, spdlog::logger& log);

    // New selectable channels, group by group; nothing selected and the reset flag set.
    void set_channels(const std::vector<std::vector<std::string>>& groups);
    // Ticks or unticks one channel by name; the selected names are rebuilt in channel order.
    void update(const std::string& name, bool state, Wait wait = INTERFACE_WAIT);
    // Emits new_ts_data with the selected channels of each group (values in channel order,
    // groups in the order given) and the reset flag, which it then clears. When the lock is
    // not free within `wait`, logs the error and emits nothing.
    void emit_selected(InstrumentSignals& signal,
                       std::initializer_list<std::span<const double>> groups, double timestamp,
                       Wait wait);

private:
    InstrumentGuiMembers& members_;
    spdlog::logger& log_;
    std::vector<std::size_t> group_starts_;
    std::vector<bool> active_;
    bool reset_ = false;
};

// The index of the value nearest `target`, the lower index on a tie (0 for an empty list).
std::size_t nearest_index(std::span<const double> values, double target);

} // namespace selkora
