#pragma once
// Pass/fail rules that characterise a spectrometer and board from its light and dark frames,
// and the statistics they grade.
#include "common/value.h"

#include <istream>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace calibration {

// A copy of the grader configuration: min_frame_number 40, light_range_threshold 30000,
// light_noise_delta_threshold 70, dark_mean_threshold 6600, dark_range_threshold 100,
// dark_noise_threshold 50, dark_noise_delta_threshold 24, rel_diff_mean_threshold 2,
// residual_delta_threshold 1, low_wl_reg 350, high_wl_reg 780 until load_grader_cfg replaces it.
selkora::Map GRADER_CFG();

// Reads one JSON object from `file` and makes it the whole configuration: keys it lacks are then
// missing. ValueError when the text is not a JSON object.
void load_grader_cfg(std::istream& file);
// Back to the defaults.
void reset_grader_cfg();

// A setting as a number; ValueError "Missing grader setting 'KEY'" when it is absent,
// "Grader setting 'KEY' is not a number" when it is not one.
double grader_setting(std::string_view key);

// A statistic or its grade.
using StatValue = std::variant<double, bool>;

struct Stats {
    StatValue mean = std::numeric_limits<double>::quiet_NaN();
    StatValue range = std::numeric_limits<double>::quiet_NaN();
    StatValue noise = std::numeric_limits<double>::quiet_NaN();
    StatValue noise_delta = std::numeric_limits<double>::quiet_NaN();
};

// `data` holds one spectrum per row (rows x pixels). Per pixel the mean and population standard
// deviation over the rows, skipping not-a-number; then mean = mean of the means, range = largest
// mean less the smallest (range_baseline "min") or 0 ("zero"), noise = largest deviation,
// noise_delta = largest less smallest deviation. ValueError for another baseline.
Stats compute_stats(std::span<const double> data, std::size_t pixels,
                    std::string_view range_baseline = "zero");

// Light: range > light_range_threshold, noise_delta <= light_noise_delta_threshold; mean and
// noise are not graded (not-a-number).
Stats grade_light_frames(const Stats& stats);
// Dark: mean, range, noise and noise_delta each at most its threshold.
Stats grade_dark_frames(const Stats& stats);

} // namespace calibration
