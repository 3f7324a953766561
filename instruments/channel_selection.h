#pragma once
// The channels a driver plots as time series: every selectable name, one mask over them, the
// flag that tells the main window to rebuild its traces, and the bounded waits on the lock that
// the reader thread and the channel panel share. Drivers with a channel panel hold one.
#include "instruments/instrument_gui_members.h"
#include "instruments/signals.h"

#include <spdlog/logger.h>

#include <chrono>
#include <string>
#include <vector>

namespace selkora {

class ChannelSelection {
public:
    // `reader_timeout` bounds the wait of each time-series emission, `update_timeout` that of
    // an operator's change; the names and selected names live in `members`.
    ChannelSelection(InstrumentGuiMembers& members, spdlog::logger& log,
                     std::chrono::milliseconds reader_timeout,
                     std::chrono::milliseconds update_timeout);

    // Setup: new selectable names, nothing selected, traces to rebuild. Throws ValueError when
    // the lock stays taken.
    void reset(std::vector<std::string> names);
    // Selects or deselects one channel by name; the selected names follow the names' order.
    // No-op when nothing changes; logs an error and changes nothing when the lock stays taken.
    void update(const std::string& name, bool state);
    // Emits new_ts_data with the selected entries of `row` (one value per name) and the
    // rebuild flag, which it then clears. Logs an error and emits nothing when the lock stays
    // taken.
    void emit_selected(const std::vector<double>& row, double timestamp, InstrumentSignals& signal);

    bool reset_pending() const { return reset_pending_; }

private:
    InstrumentGuiMembers& members_;
    spdlog::logger& log_;
    std::chrono::milliseconds reader_timeout_;
    std::chrono::milliseconds update_timeout_;
    std::vector<bool> mask_;
    bool reset_pending_ = false;
};

// The index of the value nearest `target` (the lower index on a tie); 0 when `values` is empty.
std::size_t nearest_index(const std::vector<double>& values, double target);

} // namespace selkora
