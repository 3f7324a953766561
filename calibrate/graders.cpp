/*
 * Keeps one process-wide grader configuration in a function-local static map guarded by a single
 * mutex, and turns per-pixel frame statistics into pass/fail grades against its numeric settings.
 * Readers receive a copy or a single number taken under the lock, so a concurrent load or reset
 * never interleaves with a lookup. compute_stats produces the Stats that grade_light_frames and
 * grade_dark_frames compare, each grade replacing a number with a bool.
 */
#include "calibrate/graders.h"

#include "common/errors.h"
#include "common/json.h"
#include "common/nan_statistics.h"

#include <cmath>
#include <iterator>
#include <mutex>
#include <vector>

namespace calibration {
namespace {

selkora::Map default_cfg() {
    return {{"min_frame_number", 40},
            {"light_range_threshold", 30000},
            {"light_noise_delta_threshold", 70},
            {"dark_mean_threshold", 6600},
            {"dark_range_threshold", 100},
            {"dark_noise_threshold", 50},
            {"dark_noise_delta_threshold", 24},
            {"rel_diff_mean_threshold", 2},
            {"residual_delta_threshold", 1},
            {"low_wl_reg", 350},
            {"high_wl_reg", 780}};
}

// cfg() takes no lock itself, so every caller must hold this mutex while touching the map.
std::mutex cfg_mutex;

selkora::Map& cfg() {
    static selkora::Map current = default_cfg();
    return current;
}

double number_of(const StatValue& value) {
    const double* number = std::get_if<double>(&value);
    // A value already holding a bool reads as not-a-number, so every threshold comparison against
    // it is false.
    return number ? *number : std::nan("");
}

} // namespace

selkora::Map GRADER_CFG() {
    std::lock_guard lock(cfg_mutex);
    return cfg();
}

void load_grader_cfg(std::istream& file) {
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    selkora::Value value = selkora::parse_json(text, false);
    // Parsing happens before the lock is taken; a parse error or a non-object leaves the current
    // configuration untouched.
    if (!value.is_map())
        throw selkora::ValueError("The grader configuration is not a JSON object");
    std::lock_guard lock(cfg_mutex);
    cfg() = std::move(value.as_map());
}

void reset_grader_cfg() {
    std::lock_guard lock(cfg_mutex);
    cfg() = default_cfg();
}

double grader_setting(std::string_view key) {
    std::lock_guard lock(cfg_mutex);
    const selkora::Value* value = cfg().find(key);
    if (!value)
        throw selkora::ValueError("Missing grader setting '" + std::string(key) + "'");
    if (!value->is_number())
        throw selkora::ValueError("Grader setting '" + std::string(key) + "' is not a number");
    return value->as_double();
}

Stats compute_stats(std::span<const double> data, std::size_t pixels,
                    std::string_view range_baseline) {
    if (range_baseline != "zero" && range_baseline != "min")
        throw selkora::ValueError("Unknown range baseline '" + std::string(range_baseline) +
                                  "' (zero or min)");
    // The row count is floored, so a trailing partial row is ignored; with zero pixels there are
    // no rows and no means.
    const std::size_t rows = pixels == 0 ? 0 : data.size() / pixels;
    std::vector<double> means(pixels), deviations(pixels), column(rows);
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::size_t r = 0; r < rows; ++r)
            column[r] = data[r * pixels + p];
        means[p] = selkora::nanmean(column);
        deviations[p] = selkora::nanstd(column, 0);
    }
    Stats stats;
    const double largest = selkora::nanmax(means);
    stats.mean = selkora::nanmean(means);
    stats.range = largest - (range_baseline == "min" ? selkora::nanmin(means) : 0.0);
    stats.noise = selkora::nanmax(deviations);
    // Deviations of 3, 5 and 9 give noise 9 and noise_delta 6.
    stats.noise_delta = selkora::nanmax(deviations) - selkora::nanmin(deviations);
    return stats;
}

Stats grade_light_frames(const Stats& stats) {
    Stats grades;
    // The light range test is strict: a range of exactly 30000 fails under the default threshold.
    grades.range = number_of(stats.range) > grader_setting("light_range_threshold");
    grades.noise_delta =
        number_of(stats.noise_delta) <= grader_setting("light_noise_delta_threshold");
    return grades;
}

Stats grade_dark_frames(const Stats& stats) {
    Stats grades;
    grades.mean = number_of(stats.mean) <= grader_setting("dark_mean_threshold");
    grades.range = number_of(stats.range) <= grader_setting("dark_range_threshold");
    grades.noise = number_of(stats.noise) <= grader_setting("dark_noise_threshold");
    grades.noise_delta =
        number_of(stats.noise_delta) <= grader_setting("dark_noise_delta_threshold");
    return grades;
}

} // namespace calibration
