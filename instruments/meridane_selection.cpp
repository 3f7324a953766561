// The variables of the time-series plot: every selectable name, the default selection, and the
// operator's changes to it.
#include "common/errors.h"
#include "common/number_text.h"
#include "instruments/meridane.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

namespace selkora {
namespace {

using namespace std::chrono_literals;
// Lock waits: an operator change gives up after INTERFACE_LOCK_TIMEOUT and logs an error, while
// setup waits SETUP_LOCK_TIMEOUT and then throws.
constexpr auto INTERFACE_LOCK_TIMEOUT = 250ms;
constexpr auto SETUP_LOCK_TIMEOUT = 500ms;

// Near-surface blue, where most waters transmit best.
constexpr double DEFAULT_WAVELENGTH = 490;
// Below this many channels a definition plots its middle channel.
constexpr std::size_t HYPERSPECTRAL_CHANNELS = 500;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A plot variable is named header, underscore, key; header MPR0 and key PRES give "MPR0_PRES".
// active_timeseries_unpack_variable_name splits it back at the first underscore.
std::string variable_name(const meridane::Parser& parser, std::size_t field) {
    return parser.frame_header + "_" + parser.key[field];
}

// The profiler's pressure and tilts, in that order. A "PRES NONE" field has the key "PRES".
std::vector<std::string> profiler_variables(const meridane::DefinitionMap& definitions) {
    // Only definitions whose header contains "MPR" add names. Keys are compared in lower case, and
    // the loop runs over the wanted names first, so all pressures come before all x tilts, then
    // the y tilts. A key "pres" also counts as the pressure.
    std::vector<std::string> names;
    for (const auto& parser : definitions) {
        if (parser.frame_header.find("MPR") == std::string::npos)
            continue;
        for (const auto& wanted : {"pres_none", "tilt_x", "tilt_y"})
            for (std::size_t i = 0; i < parser.key.size(); ++i) {
                const std::string key = lower(parser.key[i]);
                if (key == wanted || (key == "pres" && std::string_view(wanted) == "pres_none"))
                    names.push_back(variable_name(parser, i));
            }
    }
    return names;
}

// The core field nearest `target` nm, the first one on a tie.
std::size_t nearest_core_field(const meridane::Parser& parser, double target) {
    std::size_t best = parser.core_variables.front();
    double best_distance = INFINITY;
    // An id that does not parse gives a NaN distance, which never compares smaller, so that
    // channel is skipped; if none parses, the first core field is kept. With ids 488 and 492 and
    // target 490, both are 2 away and 488 wins.
    for (const std::size_t i : parser.core_variables) {
        const double distance = std::abs(parse_double(parser.id[i]).value_or(NAN) - target);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::vector<std::string> spectral_variables(const meridane::DefinitionMap& definitions) {
    std::vector<std::string> names;
    for (const auto& parser : definitions) {
        const std::size_t count = parser.core_variables.size();
        if (count == 0)
            continue;
        // With fewer than HYPERSPECTRAL_CHANNELS channels the middle one is taken, so 7 core
        // fields give core_variables[3]. A larger definition adds the channel nearest
        // DEFAULT_WAVELENGTH and every key containing PRES, but only when its header has no 'D'
        // from the fourth character on. Otherwise that definition adds nothing.
        if (count < HYPERSPECTRAL_CHANNELS) {
            names.push_back(variable_name(parser, parser.core_variables[count / 2]));
        } else if (parser.frame_header.find('D', 3) == std::string::npos) {
            names.push_back(variable_name(parser, nearest_core_field(parser, DEFAULT_WAVELENGTH)));
            for (std::size_t i = 0; i < parser.key.size(); ++i)
                if (parser.key[i].find("PRES") != std::string::npos)
                    names.push_back(variable_name(parser, i));
        }
    }
    return names;
}

} // namespace

// Any header containing "MPR" switches the whole default selection to the profiler variables;
// otherwise the spectral ones are used.
bool Meridane::use_profiler_rule(const std::vector<std::string>& frame_headers) {
    return std::any_of(frame_headers.begin(), frame_headers.end(), [](const std::string& header) {
        return header.find("MPR") != std::string::npos;
    });
}

std::vector<std::string> Meridane::default_timeseries_variables() const {
    std::vector<std::string> headers;
    for (const auto& parser : cal_->cal())
        headers.push_back(parser.frame_header);
    return use_profiler_rule(headers) ? profiler_variables(cal_->cal())
                                      : spectral_variables(cal_->cal());
}

void Meridane::setup_timeseries_variables() {
    // Every non-ignored key of every definition is selectable, with one name per core channel as
    // well.
    std::vector<std::string> names;
    for (const auto& parser : cal_->cal())
        for (std::size_t i = 0; i < parser.key.size(); ++i)
            if (!meridane_log::is_ignored_key(parser.key[i]))
                names.push_back(variable_name(parser, i));
    std::vector<std::string> selected;
    std::vector<TimeseriesVariable> variables;
    // A default name is selected only if it unpacks. Selected names and active variables are
    // appended together, so they stay in the same order, index for index.
    for (const auto& name : default_timeseries_variables()) {
        try {
            variables.push_back(active_timeseries_unpack_variable_name(name));
            selected.push_back(name);
        } catch (const ValueError& e) {
            // A channel id that is not a wavelength cannot be plotted; the rest still is.
            log().warn("{}", e.what());
        }
    }

    // The three shared lists are replaced together under the lock, and the reset flag tells the
    // reader to rebuild. Failing to get the lock in time throws and leaves the old selection in
    // place.
    std::unique_lock lock(active_timeseries_variables_lock, std::defer_lock);
    if (!lock.try_lock_for(SETUP_LOCK_TIMEOUT))
        throw ValueError("Unable to acquire lock to update active timeseries variables");
    widget_active_timeseries_variables_names = std::move(names);
    widget_active_timeseries_variables_selected = std::move(selected);
    active_timeseries_variables = std::move(variables);
    active_timeseries_variables_reset = true;
}

TimeseriesVariable Meridane::active_timeseries_unpack_variable_name(const std::string& name) const {
    const std::size_t split = name.find('_');
    if (split == std::string::npos)
        throw ValueError("Invalid variable name " + name);
    // Channel 0 and the key as written are kept for anything outside a core group, including
    // headers with no definition.
    TimeseriesVariable variable{name.substr(0, split), name.substr(split + 1), 0};
    const meridane::Parser* parser = cal_->cal().find(variable.header);
    if (!parser || parser->core_variables.empty() ||
        !variable.key.starts_with(parser->core_groupname))
        return variable;
    // A core key is group, underscore, wavelength, and the wavelength must equal one of the
    // header's plot x values exactly. "H_LT_490", with LT the core group and 490 at position 12 of
    // the x values, gives key LT and channel 12. The .at calls throw if the header has no spectrum
    // entry.
    const std::size_t group_end = variable.key.find('_');
    const auto& x_values = spectrum_plot_x_values.at(frame_headers_idx.at(variable.header));
    auto at = x_values.end();
    if (group_end != std::string::npos)
        if (const auto wavelength =
                parse_double(std::string_view(variable.key).substr(group_end + 1)))
            at = std::find(x_values.begin(), x_values.end(), *wavelength);
    if (at == x_values.end())
        throw ValueError("Unknown channel " + name);
    variable.key = variable.key.substr(0, group_end);
    variable.channel = static_cast<std::size_t>(at - x_values.begin());
    return variable;
}

void Meridane::update_active_timeseries_variables(const std::string& name, bool selected) {
    auto& names = *widget_active_timeseries_variables_selected;
    // Asking for the state the name is already in does nothing.
    if ((std::find(names.begin(), names.end(), name) != names.end()) == selected)
        return;
    // The name is unpacked before locking, so an unknown channel throws without touching the
    // lists.
    const TimeseriesVariable variable = active_timeseries_unpack_variable_name(name);
    std::unique_lock lock(active_timeseries_variables_lock, std::defer_lock);
    if (!lock.try_lock_for(INTERFACE_LOCK_TIMEOUT)) {
        log().error("Unable to acquire lock to update active timeseries variables");
        return;
    }
    active_timeseries_variables_reset = true;
    if (selected) {
        active_timeseries_variables.push_back(variable);
        names.push_back(name);
        return;
    }
    // The name's position in the selected list is also its variable's position, since both lists
    // are always appended to and erased from together.
    const auto at = std::find(names.begin(), names.end(), name);
    active_timeseries_variables.erase(active_timeseries_variables.begin() + (at - names.begin()));
    names.erase(at);
}

} // namespace selkora
