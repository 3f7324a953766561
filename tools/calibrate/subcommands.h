#pragma once
// The subcommands of selkora-calibrate as plain functions of their parsed options: each writes
// the files it made (absolute paths, one per line) or its report to `out`, and its warnings and
// errors to `err` as "selkora-calibrate: warning: TEXT" and "selkora-calibrate: error: TEXT".
#include "calibrate/spectrometer_serial.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace selkora::calibrate_tool {

// Beside the shared statuses (0 done, 1 failed, 2 wrong command line): grade found a value that
// fails its threshold.
constexpr int EXIT_GRADE_FAILED = 3;

// Options every subcommand that writes files shares.
struct OutputOptions {
    std::optional<std::filesystem::path> out;       // default: beside the recording
    std::optional<std::filesystem::path> templates; // default: resources/templates
};

struct RegisterOptions {
    std::filesystem::path cgs;
    int corvex_sn = 0;
    std::string side; // PRT or SBD
    int head_sn = 0;
    std::optional<calibration::SpectrometerSerial> spec_sn;
    double pre_shift = 0;
    OutputOptions output;
    std::filesystem::path recording;
};

struct CalibrateOptions {
    std::filesystem::path lamp, plaque, wl_reg;
    int corvex_sn = 0;
    std::string side;
    int head_sn = 0;
    long long spec_sn = 0;
    std::string operator_name;
    double run_dist = 130; // cm, lamp to plaque
    double mfr_dist = 50;  // cm, lamp certification
    OutputOptions output;
    std::filesystem::path recording;
};

struct WlInterpOptions {
    std::filesystem::path cgs;
    std::filesystem::path output;
    std::optional<std::filesystem::path> templates;
};

struct GradeOptions {
    int head_sn = 0;
    std::optional<std::filesystem::path> grader_cfg;
    std::filesystem::path recording;
};

int run_register(const RegisterOptions& options, std::ostream& out, std::ostream& err);
int run_calibrate(const CalibrateOptions& options, std::ostream& out, std::ostream& err);
int run_wl_interp(const WlInterpOptions& options, std::ostream& out, std::ostream& err);
int run_grade(const GradeOptions& options, std::ostream& out, std::ostream& err);

} // namespace selkora::calibrate_tool
