// selkora-calibrate register, calibrate and wl-interp: the calibration library's entry points,
// with the files they write listed on standard output.
#include "calibrate/calibration_drivers.h"
#include "calibrate/wavelength_registration.h"
#include "common/command_line.h"
#include "common/diag_log.h"
#include "tools/calibrate/subcommands.h"

namespace selkora::calibrate_tool {
namespace {

namespace fs = std::filesystem;

// The prefix of every warning and error line written to standard error.
constexpr const char* PROGRAM = "selkora-calibrate";

// err is captured by reference, so the handler is only valid while that stream lives; each use
// here stays within the same call.
meridane::WarningHandler warnings_to(std::ostream& err) {
    return
        [&err](const std::string& message) { err << PROGRAM << ": warning: " << message << "\n"; };
}

// With no --templates, the calibration library's own templates folder is used.
fs::path templates_of(const std::optional<fs::path>& templates) {
    return templates ? *templates : calibration::templates_directory();
}

// --out, or the recording's folder; created when missing.
fs::path output_folder(const OutputOptions& output, const fs::path& recording) {
    // The recording is made absolute first, so a bare file name gives the current folder and not
    // an empty parent; a failed create_directories throws, and run() reports it as an error.
    fs::path folder = output.out ? *output.out : fs::absolute(recording).parent_path();
    fs::create_directories(folder);
    return folder;
}

// Runs one library call: its files on `out`, its failure on `err`.
template <typename Action> int run(std::ostream& out, std::ostream& err, Action&& action) {
    // Notes of the library go to the warnings, not to a console log.
    diag::set_console_enabled(false);
    try {
        // Paths are printed only after the action returns, so a failed call lists no files at all.
        for (const fs::path& file : action())
            out << fs::absolute(file).lexically_normal().string() << "\n";
        return cli::EXIT_OK;
    } catch (const std::exception& e) {
        err << PROGRAM << ": error: " << e.what() << "\n";
        return cli::EXIT_FAILED;
    }
}

} // namespace

int run_register(const RegisterOptions& options, std::ostream& out, std::ostream& err) {
    return run(out, err, [&] {
        calibration::RegisterRequest request;
        request.output_dir = output_folder(options.output, options.recording);
        request.raw_path = options.recording;
        request.mfr_wl_reg_path = options.cgs;
        request.corvex_sn = options.corvex_sn;
        request.head_side = options.side;
        request.head_sn = options.head_sn;
        request.spec_sn = options.spec_sn;
        request.pre_shift = options.pre_shift;
        request.templates = templates_of(options.output.templates);
        request.warn = warnings_to(err);
        const calibration::RegistrationFiles files = calibration::register_wavelengths(request);
        // Listed in this order: the interpolation file first, then the coefficients.
        return std::vector<fs::path>{files.interpolation, files.coefficients};
    });
}

int run_calibrate(const CalibrateOptions& options, std::ostream& out, std::ostream& err) {
    return run(out, err, [&] {
        calibration::CalibrateRequest request;
        request.output_dir = output_folder(options.output, options.recording);
        request.raw_path = options.recording;
        request.fel_path = options.lamp;
        request.plaque_path = options.plaque;
        request.wl_reg_path = options.wl_reg;
        request.corvex_sn = options.corvex_sn;
        request.head_side = options.side;
        request.head_sn = options.head_sn;
        request.spec_sn = options.spec_sn;
        request.operator_name = options.operator_name;
        request.fel_run_dist = options.run_dist;
        request.fel_mfr_dist = options.mfr_dist;
        request.templates = templates_of(options.output.templates);
        request.warn = warnings_to(err);
        return calibration::calibrate(request);
    });
}

int run_wl_interp(const WlInterpOptions& options, std::ostream& out, std::ostream& err) {
    return run(out, err, [&] {
        calibration::compute_wavelength_interp_file(options.cgs, options.output,
                                                    templates_of(options.templates));
        // The interpolation call returns nothing, so the output path is listed as it was given.
        return std::vector<fs::path>{options.output};
    });
}

} // namespace selkora::calibrate_tool
