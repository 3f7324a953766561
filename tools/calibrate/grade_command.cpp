// selkora-calibrate grade: the characterization grades of a head's light and dark frames, one
// line each, "NAME VALUE pass|fail".
#include "calibrate/graders.h"
#include "calibrate/heads.h"
#include "common/command_line.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "corvex/corvex.h"
#include "tools/calibrate/subcommands.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace selkora::calibrate_tool {
namespace {

namespace fs = std::filesystem;
using calibration::Stats;
using calibration::StatValue;

// One line of the report: `value` is already text, and `pass` picks the word "pass" or "fail" and
// feeds the exit status.
struct Grade {
    std::string name;
    std::string value;
    bool pass;
};

// Expects the stat to hold a double; `std::get` throws `std::bad_variant_access` otherwise, and
// `run_grade` reports that as an error.
std::string number_text(const StatValue& value) {
    return format_double(std::get<double>(value));
}

// The distinct integration times of the table, in order of appearance.
std::vector<double> integration_times(const corvex::FrameTable& table) {
    std::vector<double> times;
    const corvex::AuxColumn& column = table.at("INTTIME_LU");
    for (std::size_t r = 0; r < table.rows(); ++r) {
        const double t = column.number(r);
        // The search is linear and compares doubles exactly, so the first-seen order is kept and
        // only identical values merge.
        if (std::find(times.begin(), times.end(), t) == times.end())
            times.push_back(t);
    }
    return times;
}

// Drops a trailing ".0" so whole times print as integers; if `format_double` gives "100.0" and
// "250.5", the text is "100,250.5". An empty list gives an empty string.
std::string joined(const std::vector<double>& times) {
    std::string text;
    for (const double t : times) {
        const std::string number = format_double(t);
        text += (text.empty() ? "" : ",") +
                (number.ends_with(".0") ? number.substr(0, number.size() - 2) : number);
    }
    return text;
}

// The grader configuration, when given, is loaded before any grader setting is read or any frame
// is graded; a file that cannot be opened stops here with `IoError`.
std::vector<Grade> grade(const GradeOptions& options) {
    if (options.grader_cfg) {
        std::ifstream file(*options.grader_cfg);
        if (!file)
            throw IoError("Unable to read " + options.grader_cfg->string());
        calibration::load_grader_cfg(file);
    }
    // Only an exact ".txt" extension is read as a tiller text recording; every other extension
    // goes to the selkora reader.
    const corvex::Recording recording = options.recording.extension() == ".txt"
                                            ? corvex::Corvex::read_tiller(options.recording)
                                            : corvex::Corvex::read_selkora(options.recording);
    // The keys of every table go to `get_frame_headers`, which picks the light and dark keys for
    // `head_sn`.
    std::vector<std::string> headers;
    for (const auto& [key, table] : recording.first)
        headers.push_back(key);
    const auto [light_header, dark_header] =
        calibration::get_frame_headers(headers, options.head_sn);
    const corvex::FrameTable& light = *recording.first.find(light_header);
    const corvex::FrameTable& dark = *recording.first.find(dark_header);
    // One threshold serves both frame counts below: light and dark rows each pass only when at
    // least this many.
    const double minimum = calibration::grader_setting("min_frame_number");
    // Light and dark stats are computed with different mode arguments ("zero" and "min"); the
    // grades below compare against these values.
    const Stats light_stats =
        calibration::compute_stats(light.spectra, light.channels.size(), "zero");
    const Stats dark_stats = calibration::compute_stats(dark.spectra, dark.channels.size(), "min");
    const Stats light_grades = calibration::grade_light_frames(light_stats);
    const Stats dark_grades = calibration::grade_dark_frames(dark_stats);
    // The integration_times line passes only with exactly one distinct time; a table with no rows
    // yields none and fails.
    const std::vector<double> times = integration_times(light);
    // Grades hold bools; `std::get` throws if one does not, which `run_grade` catches.
    const auto pass = [](const StatValue& grade) { return std::get<bool>(grade); };
    // The order of this list is the order of the printed lines.
    return {
        {"light_frames", std::to_string(light.rows()),
         static_cast<double>(light.rows()) >= minimum},
        {"dark_frames", std::to_string(dark.rows()), static_cast<double>(dark.rows()) >= minimum},
        {"integration_times", joined(times), times.size() == 1},
        {"light_range", number_text(light_stats.range), pass(light_grades.range)},
        {"light_noise_delta", number_text(light_stats.noise_delta), pass(light_grades.noise_delta)},
        {"dark_mean", number_text(dark_stats.mean), pass(dark_grades.mean)},
        {"dark_range", number_text(dark_stats.range), pass(dark_grades.range)},
        {"dark_noise", number_text(dark_stats.noise), pass(dark_grades.noise)},
        {"dark_noise_delta", number_text(dark_stats.noise_delta), pass(dark_grades.noise_delta)},
    };
}

} // namespace

// Console diagnostics are switched off so `out` carries only grade lines. Any exception while
// grading prints one error to `err`, writes nothing to `out` and returns `EXIT_FAILED`. Otherwise
// every grade is printed, and the status is `EXIT_GRADE_FAILED` (3) if any grade failed.
int run_grade(const GradeOptions& options, std::ostream& out, std::ostream& err) {
    diag::set_console_enabled(false);
    std::vector<Grade> grades;
    try {
        grades = grade(options);
    } catch (const std::exception& e) {
        err << "selkora-calibrate: error: " << e.what() << "\n";
        return cli::EXIT_FAILED;
    }
    bool all = true;
    for (const Grade& g : grades) {
        out << g.name << " " << g.value << " " << (g.pass ? "pass" : "fail") << "\n";
        // Printing comes first, so a failed grade still lets every later line print.
        all = all && g.pass;
    }
    return all ? cli::EXIT_OK : EXIT_GRADE_FAILED;
}

} // namespace selkora::calibrate_tool
