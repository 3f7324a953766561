#include "instruments/channel_selection.h"

#include "common/errors.h"

#include <algorithm>
#include <cmath>

namespace selkora {
namespace {

using namespace std::chrono_literals;
constexpr auto SETUP_LOCK_TIMEOUT = 500ms;

} // namespace

ChannelSelection::ChannelSelection(InstrumentGuiMembers& members, spdlog::logger& log,
                                   std::chrono::milliseconds reader_timeout,
                                   std::chrono::milliseconds update_timeout)
    : members_(members), log_(log), reader_timeout_(reader_timeout),
      update_timeout_(update_timeout) {
    members_.widget_active_timeseries_variables_selected.emplace();
}

void ChannelSelection::reset(std::vector<std::string> names) {
    std::unique_lock lock(members_.active_timeseries_variables_lock, std::defer_lock);
    if (!lock.try_lock_for(SETUP_LOCK_TIMEOUT))
        throw ValueError("Unable to acquire lock to update active timeseries variables");
    mask_.assign(names.size(), false);
    members_.widget_active_timeseries_variables_names = std::move(names);
    members_.widget_active_timeseries_variables_selected->clear();
    reset_pending_ = true;
}

void ChannelSelection::update(const std::string& name, bool state) {
    const auto& selected = *members_.widget_active_timeseries_variables_selected;
    if ((std::find(selected.begin(), selected.end(), name) != selected.end()) == state)
        return;
    std::unique_lock lock(members_.active_timeseries_variables_lock, std::defer_lock);
    if (!lock.try_lock_for(update_timeout_)) {
        log_.error("Unable to acquire lock to update active timeseries variables");
        return;
    }
    const auto& names = members_.widget_active_timeseries_variables_names;
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        log_.warn("Unknown channel {}", name);
        return;
    }
    reset_pending_ = true;
    mask_[static_cast<std::size_t>(it - names.begin())] = state;
    auto& selected_names = *members_.widget_active_timeseries_variables_selected;
    selected_names.clear();
    for (std::size_t k = 0; k < mask_.size(); ++k)
        if (mask_[k])
            selected_names.push_back(names[k]);
}

void ChannelSelection::emit_selected(const std::vector<double>& row, double timestamp,
                                     InstrumentSignals& signal) {
    std::unique_lock lock(members_.active_timeseries_variables_lock, std::defer_lock);
    if (!lock.try_lock_for(reader_timeout_)) {
        log_.error("Unable to acquire lock to update timeseries plot");
        return;
    }
    std::vector<double> values;
    for (std::size_t k = 0; k < mask_.size() && k < row.size(); ++k)
        if (mask_[k])
            values.push_back(row[k]);
    emit signal.new_ts_data(std::move(values), timestamp, reset_pending_);
    reset_pending_ = false;
}

std::size_t nearest_index(const std::vector<double>& values, double target) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < values.size(); ++k)
        if (std::abs(values[k] - target) < std::abs(values[best] - target))
            best = k;
    return best;
}

} // namespace selkora
