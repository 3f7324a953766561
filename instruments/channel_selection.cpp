/*
 * Implements the selection. set_channels flattens the groups into one name list with a start index
 * per group. update keeps a per-channel mask and the selected names in step with it. emit_selected
 * uses the same starts to pick each incoming group's selected values. All three take the shared
 * lock, waiting at most a set time.
 */
#include "instruments/channel_selection.h"

#include "common/errors.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace selkora {

ChannelSelection::ChannelSelection(InstrumentGuiMembers& members, spdlog::logger& log)
    : members_(members), log_(log) {
    // Engages the selected-names list so that update and set_channels can dereference it from the
    // first call on.
    members_.widget_active_timeseries_variables_selected.emplace();
}

void ChannelSelection::set_channels(const std::vector<std::vector<std::string>>& groups) {
    std::unique_lock lock(members_.active_timeseries_variables_lock, std::defer_lock);
    if (!lock.try_lock_for(SETUP_WAIT))
        throw ValueError("Unable to acquire lock to update active timeseries variables");
    auto& names = members_.widget_active_timeseries_variables_names;
    names.clear();
    group_starts_.clear();
    for (const auto& group : groups) {
        // Each group starts where the flat list ends, so groups {c1,c2} and {a1,a2,a3} give names
        // c1,c2,a1,a2,a3 and starts 0 and 2.
        group_starts_.push_back(names.size());
        names.insert(names.end(), group.begin(), group.end());
    }
    active_.assign(names.size(), false);
    members_.widget_active_timeseries_variables_selected->clear();
    reset_ = true;
}

void ChannelSelection::update(const std::string& name, bool state, Wait wait) {
    const auto& selected = *members_.widget_active_timeseries_variables_selected;
    // A tick that matches the current state returns here without waiting for the lock or setting
    // the reset flag.
    if ((std::find(selected.begin(), selected.end(), name) != selected.end()) == state)
        return;
    std::unique_lock lock(members_.active_timeseries_variables_lock, std::defer_lock);
    if (!lock.try_lock_for(wait)) {
        log_.error("Unable to acquire lock to update active timeseries variables");
        return;
    }
    const auto& names = members_.widget_active_timeseries_variables_names;
    // When a name repeats across groups, only its first occurrence is toggled.
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        log_.warn("Unknown channel {}", name);
        return;
    }
    active_[static_cast<std::size_t>(it - names.begin())] = state;
    reset_ = true;
    auto& selected_names = *members_.widget_active_timeseries_variables_selected;
    selected_names.clear();
    for (std::size_t k = 0; k < names.size(); ++k)
        if (active_[k])
            selected_names.push_back(names[k]);
}

void ChannelSelection::emit_selected(InstrumentSignals& signal,
                                     std::initializer_list<std::span<const double>> groups,
                                     double timestamp, Wait wait) {
    std::unique_lock lock(members_.active_timeseries_variables_lock, std::defer_lock);
    if (!lock.try_lock_for(wait)) {
        log_.error("Unable to acquire lock to update timeseries plot");
        return;
    }
    std::vector<double> values;
    std::size_t group = 0;
    for (const auto& channels : groups) {
        if (group >= group_starts_.size())
            break;
        const std::size_t start = group_starts_[group];
        // A group ends at the next group's start, and the last group ends at the mask's end. With
        // starts 0 and 2 over five channels, the second span maps to channels 2 to 4. Surplus
        // values are dropped, and spans past the last group are ignored.
        const std::size_t end =
            ++group < group_starts_.size() ? group_starts_[group] : active_.size();
        for (std::size_t k = 0; k < channels.size() && start + k < end; ++k)
            if (active_[start + k])
                values.push_back(channels[k]);
    }
    // Emits even when nothing is selected, so a pending reset still goes out.
    emit signal.new_ts_data(std::move(values), timestamp, reset_);
    reset_ = false;
}

std::size_t nearest_index(std::span<const double> values, double target) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < values.size(); ++k)
        if (std::abs(values[k] - target) < std::abs(values[best] - target))
            best = k;
    return best;
}

} // namespace selkora
