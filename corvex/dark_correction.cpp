/*
 * Builds light-minus-dark frame tables for each Corvex head. group_heads pairs the light (L), dark
 * (D) and light-minus-dark (C) tables sharing an encoding letter and serial.
 * compute_light_minus_dark_static checks the method and the heads, then copies each light table.
 * For every distinct integration time, subtract_at picks a dark and subtracts it row by row: the
 * calibration a0, the single dark, a mean or median, or smoothed darks interpolated in time by
 * InterpolatedDarks. New tables and definitions are stored only once every head has succeeded, so
 * a ValueError leaves `tables` and `definitions` as they were.
 */
#include "corvex/dark_correction.h"

#include "common/diag_log.h"
#include "common/errors.h"
#include "common/interpolation.h"
#include "common/nan_statistics.h"
#include "corvex/corvex.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace corvex {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The light, dark and light-minus-dark tables of one head, by encoding letter and serial.
struct HeadTables {
    std::string light_key;
    const FrameTable* light = nullptr;
    const FrameTable* dark = nullptr;
    const FrameTable* lmd = nullptr;
};

bool is_head_key(std::string_view key) {
    // A key is 10 characters: "MRD", encoding X or Y, kind L, D or C, "Z", then the serial, e.g.
    // "MRDXLZ1234".
    return key.size() == 10 && key.starts_with("MRD") && (key[3] == 'X' || key[3] == 'Y') &&
           (key[4] == 'L' || key[4] == 'D' || key[4] == 'C') && key[5] == 'Z';
}

std::vector<std::pair<std::string, HeadTables>> group_heads(const FrameTables& tables) {
    std::vector<std::pair<std::string, HeadTables>> heads;
    for (const auto& [key, table] : tables) {
        if (!is_head_key(key))
            continue;
        // Encoding letter plus serial: "MRDXLZ1234" and "MRDXDZ1234" both give "X1234", so they
        // share one HeadTables, while a Y head with the same serial stays apart. The linear search
        // keeps heads in first-seen order.
        const std::string id = key.substr(3, 1) + key.substr(6);
        auto it =
            std::find_if(heads.begin(), heads.end(), [&](const auto& h) { return h.first == id; });
        if (it == heads.end())
            it = heads.insert(heads.end(), {id, HeadTables{}});
        if (key[4] == 'L') {
            it->second.light = &table;
            it->second.light_key = key;
        } else if (key[4] == 'D') {
            it->second.dark = &table;
        } else {
            it->second.lmd = &table;
        }
    }
    return heads;
}

std::string lmd_key(const std::string& light_key) {
    std::string key = light_key;
    // Index 4 is the kind letter: "MRDXLZ1234" becomes "MRDXCZ1234".
    key[4] = 'C';
    return key;
}

// The definition of the light frames: its own header, or the same head in the other encoding.
const meridane::Parser* light_definition(const meridane::Instrument& definitions,
                                         const std::string& light_key) {
    if (const auto* p = definitions.cal().find(light_key))
        return p;
    // The fallback matches any MRD definition from index 4 onward, so only the encoding letter at
    // index 3 may differ.
    for (const auto& p : definitions.cal())
        if (p.frame_header.size() == 10 && p.frame_header.substr(0, 3) == "MRD" &&
            p.frame_header.substr(4) == light_key.substr(4))
            return &p;
    return nullptr;
}

// A copy of the light definition under the new header. Each core variable's first coefficient is
// zeroed, along with row 0 of core_cal_coefs, because the dark is already subtracted from these
// spectra. Any fit type other than OPTIC3 throws before anything is registered.
meridane::Parser lmd_definition(const meridane::Parser& light, const std::string& key) {
    meridane::Parser lmd = light;
    lmd.frame_header = key;
    for (const std::size_t i : lmd.core_variables) {
        if (lmd.fit_type[i] != "OPTIC3")
            throw selkora::ValueError("Unexpected fit type for Lu channels. Got " +
                                      lmd.fit_type[i] + " expected OPTIC3");
        if (!lmd.cal_coefs[i].empty())
            lmd.cal_coefs[i][0] = 0.0;
    }
    if (lmd.core_cal_coefs && !lmd.core_cal_coefs->empty())
        std::fill((*lmd.core_cal_coefs)[0].begin(), (*lmd.core_cal_coefs)[0].end(), 0.0);
    return lmd;
}

std::vector<double> column_values(const FrameTable& table, std::size_t channel,
                                  std::span<const std::size_t> rows) {
    std::vector<double> values;
    values.reserve(rows.size());
    for (const std::size_t r : rows)
        values.push_back(table.row(r)[channel]);
    return values;
}

// Rows whose INTTIME_LU, truncated to an integer, equals `inttime`; none when the column is
// missing.
std::vector<std::size_t> rows_at(const FrameTable& table, std::int64_t inttime) {
    std::vector<std::size_t> rows;
    if (const AuxColumn* column = table.find("INTTIME_LU"))
        for (std::size_t r = 0; r < table.rows(); ++r)
            if (static_cast<std::int64_t>(column->number(r)) == inttime)
                rows.push_back(r);
    return rows;
}

const AuxColumn& datetime(const FrameTable& table) {
    const AuxColumn* column = table.find("DATETIME");
    // The Time type is required because the interpolation reads nanosecond counts from `ints`.
    if (!column || column->type != ColumnType::Time)
        throw selkora::ValueError("Dark interpolation needs the DATETIME column.");
    return *column;
}

// The darks of one integration time smoothed in table order, then interpolated in time (ends
// held) for each light row. The dark of a light row is computed when it is subtracted: kept for
// every row at once, the darks would take as much memory as the light spectra themselves.
class InterpolatedDarks {
public:
    InterpolatedDarks(const FrameTable& dark, std::vector<std::size_t> dark_rows,
                      const FrameTable& light, std::span<const std::size_t> light_rows, int window)
        : channels_(dark.channels.size()) {
        const AuxColumn& dark_time = datetime(dark);
        const AuxColumn& light_time = datetime(light);
        // Rows without a real time cannot be placed in time.
        std::erase_if(dark_rows, [&](std::size_t r) { return dark_time.ints[r] == NAT; });
        if (dark_rows.empty())
            return;
        // Smoothing in table order, then interpolation over ascending times.
        std::vector<std::size_t> ascending(dark_rows.size());
        // `ascending` holds positions in dark_rows sorted by time, and the stable sort keeps table
        // order for equal times. For darks at times 30, 10 and 20, ascending is 1, 2, 0 and times_
        // becomes 10, 20, 30.
        std::iota(ascending.begin(), ascending.end(), 0);
        std::stable_sort(ascending.begin(), ascending.end(), [&](std::size_t a, std::size_t b) {
            return dark_time.ints[dark_rows[a]] < dark_time.ints[dark_rows[b]];
        });
        times_.resize(dark_rows.size());
        for (std::size_t i = 0; i < ascending.size(); ++i)
            times_[i] = static_cast<double>(dark_time.ints[dark_rows[ascending[i]]]);
        // One smoothed dark spectrum per row, in ascending time.
        smoothed_.resize(dark_rows.size() * channels_);
        for (std::size_t c = 0; c < channels_; ++c) {
            // Smoothing runs over the darks in table order; the next loop moves each smoothed
            // value to its time-ordered slot.
            const auto smooth =
                selkora::rolling_mean_centered(column_values(dark, c, dark_rows), window);
            for (std::size_t i = 0; i < ascending.size(); ++i)
                smoothed_[i * channels_ + c] = smooth[ascending[i]];
        }
        points_.reserve(light_rows.size());
        for (const std::size_t r : light_rows) {
            const TimeNs t = light_time.ints[r];
            // The bracketing point is found once per light row; a light row without a time gets
            // nullopt and later a NaN dark.
            points_.push_back(
                t == NAT ? std::nullopt
                         : std::optional(selkora::held_point(times_, static_cast<double>(t))));
        }
    }

    // The dark of the i-th light row; not-a-number without a time or without darks.
    void fill(std::size_t i, std::span<double> dark) const {
        // points_ is empty when no dark had a time and the constructor returned early; otherwise
        // `i` indexes the light rows given to the constructor.
        if (points_.empty() || !points_[i]) {
            std::fill(dark.begin(), dark.end(), NaN);
            return;
        }
        const selkora::HeldPoint& point = *points_[i];
        const double* at = smoothed_.data() + point.j * channels_;
        // When the time lies between two darks, spectra j and j+1 are blended; outside the dark
        // times, spectrum j is held.
        const double* next = point.between ? at + channels_ : at;
        for (std::size_t c = 0; c < channels_; ++c)
            dark[c] = selkora::held_value(point, times_, at[c], next[c]);
    }

private:
    std::size_t channels_;
    std::vector<double> times_;
    // Flat storage: the value of time-ordered dark i at channel c sits at i * channels_ + c.
    std::vector<double, selkora::LargeBlockAllocator<double>> smoothed_;
    std::vector<std::optional<selkora::HeldPoint>> points_;
};

std::vector<double> statistic_dark(const FrameTable& dark, std::span<const std::size_t> rows,
                                   bool median) {
    std::vector<double> spectrum(dark.channels.size());
    for (std::size_t c = 0; c < spectrum.size(); ++c) {
        const auto values = column_values(dark, c, rows);
        // The NaN-ignoring statistics skip missing counts channel by channel.
        spectrum[c] = median ? selkora::nanmedian(values) : selkora::nanmean(values);
    }
    return spectrum;
}

struct Context {
    const std::string& method;
    int window;
    const meridane::Parser* light_definition;
    const meridane::WarningHandler& warn;
};

// Subtracts from the light rows at one integration time the dark chosen for them.
void subtract_at(FrameTable& lmd, const HeadTables& head, const std::string& serial,
                 std::int64_t inttime, const Context& context) {
    const auto log = selkora::diag::get("Corvex");
    // The scaled time only labels the log messages; rows are matched on the raw integer.
    const double seconds = static_cast<double>(inttime) * Corvex::INTTIME_CAL_FACTOR;
    const std::vector<std::size_t> light_rows = rows_at(*head.light, inttime);
    const std::vector<std::size_t> dark_rows =
        head.dark ? rows_at(*head.dark, inttime) : std::vector<std::size_t>{};
    // With "zero", the table stays a plain copy of the light table, and its integer_counts is left
    // as it was.
    if (context.method == "zero")
        return;
    std::vector<double> dark; // the same for every light row, unless interpolated
    std::optional<InterpolatedDarks> interpolated;
    bool integer_dark = false;
    // The calibration a0 is used when chosen, and also as a fallback with a warning when no dark
    // exists at this integration time.
    if (context.method == "manufacturer" || dark_rows.empty()) {
        if (!context.light_definition || !context.light_definition->core_cal_coefs ||
            context.light_definition->core_cal_coefs->empty())
            throw selkora::ValueError(
                "dark_method manufacturer requires calibration. Run from Corvex object.");
        if (context.method == "manufacturer")
            log->debug("Compute LMD: HEAD={} INTTIME={:.3f}s  DARK='manufacturer'", serial,
                       seconds);
        else
            context.warn(fmt::format(
                "Compute LMD: HEAD={} INTTIME={:.3f}s #DARK=0 -> DEFAULT TO MANUFACTURER", serial,
                seconds));
        dark = (*context.light_definition->core_cal_coefs)[0];
    } else if (dark_rows.size() == 1) {
        log->debug("Compute LMD: HEAD={} INTTIME={:.3f}s #DARK=1 (unique dark)", serial, seconds);
        const auto row = head.dark->row(dark_rows.front());
        dark.assign(row.begin(), row.end());
        // Only a single dark copied from an integer-count table keeps the result's integer counts.
        // Every other dark clears them below, and once cleared by any integration time they stay
        // false.
        integer_dark = head.dark->integer_counts;
    } else {
        log->debug("Compute LMD: HEAD={} INTTIME={:.3f}s #DARK={}", serial, seconds,
                   dark_rows.size());
        if (context.method == "interpolate") {
            interpolated.emplace(*head.dark, dark_rows, *head.light, light_rows, context.window);
            dark.resize(head.dark->channels.size());
        } else {
            dark = statistic_dark(*head.dark, dark_rows, context.method == "median");
        }
    }
    if (!integer_dark)
        lmd.integer_counts = false;
    for (std::size_t i = 0; i < light_rows.size(); ++i) {
        if (interpolated)
            interpolated->fill(i, dark);
        auto row = lmd.row(light_rows[i]);
        // Checked per row: a calibration a0 or dark table with another channel count is rejected
        // here instead of subtracting past the row.
        if (dark.size() != row.size())
            throw selkora::ValueError("Dark spectrum of " + std::to_string(dark.size()) +
                                      " channels for " + std::to_string(row.size()) + " channels");
        for (std::size_t c = 0; c < row.size(); ++c)
            row[c] -= dark[c];
    }
}

// Distinct integration times in order of first appearance.
std::vector<std::int64_t> integration_times(const FrameTable& light) {
    std::vector<std::int64_t> times;
    if (const AuxColumn* column = light.find("INTTIME_LU"))
        for (std::size_t r = 0; r < light.rows(); ++r) {
            const auto t = static_cast<std::int64_t>(column->number(r));
            if (std::find(times.begin(), times.end(), t) == times.end())
                times.push_back(t);
        }
    return times;
}

} // namespace

FrameTables compute_light_minus_dark_static(FrameTables tables, int dark_smooth_window,
                                            const std::string& dark_method,
                                            meridane::Instrument* definitions,
                                            const meridane::WarningHandler& warn) {
    static const std::vector<std::string> METHODS{"interpolate", "mean", "median", "manufacturer",
                                                  "zero"};
    if (std::find(METHODS.begin(), METHODS.end(), dark_method) == METHODS.end())
        throw selkora::ValueError("Dark method " + dark_method + " not supported.");
    // An even window such as 4 becomes 5, keeping the rolling mean centered on each dark.
    if (dark_smooth_window % 2 == 0) {
        ++dark_smooth_window;
        warn("dark_smooth_window is incremented by 1 to be odd to keep rolling window centered.");
    }
    const auto heads = group_heads(tables);
    const bool needs_light =
        dark_method == "interpolate" || dark_method == "mean" || dark_method == "median";
    for (const auto& [id, head] : heads) {
        // Dark frames without light are an error only for methods that use the darks; with
        // "manufacturer" or "zero", such a head is skipped below.
        if (head.dark && !head.light && needs_light)
            throw selkora::ValueError("Must provide both light data frames.");
        if (head.dark && head.lmd)
            throw selkora::ValueError(
                "Must not provide light+dark and lmd data frames simultaneously.");
    }
    // Added once every head is done: adding a table may move the others.
    std::vector<std::pair<std::string, FrameTable>> lmd_tables;
    std::vector<meridane::Parser> new_definitions;
    for (const auto& [id, head] : heads) {
        if (!head.light)
            continue;
        const std::string key = lmd_key(head.light_key);
        const meridane::Parser* light_def = nullptr;
        if (definitions) {
            light_def = light_definition(*definitions, head.light_key);
            // A definition is created only when the light-minus-dark key has none. A missing light
            // definition is then an error, raised before any table or definition is stored.
            if (!definitions->cal().find(key)) {
                if (!light_def)
                    throw selkora::ValueError("Missing calibration " + head.light_key);
                new_definitions.push_back(lmd_definition(*light_def, key));
            }
        }
        FrameTable lmd = *head.light;
        const Context context{dark_method, dark_smooth_window, light_def, warn};
        for (const std::int64_t inttime : integration_times(*head.light))
            subtract_at(lmd, head, head.light_key.substr(6), inttime, context);
        lmd_tables.emplace_back(key, std::move(lmd));
    }
    for (auto& [key, lmd] : lmd_tables)
        tables[key] = std::move(lmd);
    // Registration waits until every head has succeeded, so an exception from any head leaves
    // `definitions` as it was.
    for (auto& definition : new_definitions)
        definitions->register_parser(std::move(definition));
    return tables;
}

} // namespace corvex
