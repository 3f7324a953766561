// selkora-calibrate's subcommands declared on the shared command-line layer: options in any
// order, the recording last, -h/--help for the program and each subcommand, a wrong command
// line answered with the usage line and the reason (exit 2).
#include "tools/calibrate/command_line.h"

#include "common/command_line.h"
#include "tools/calibrate/subcommands.h"

#include <iostream>
#include <optional>

namespace selkora::calibrate_tool {
namespace {

namespace fs = std::filesystem;

// Shared by the --templates option of register, calibrate and wl-interp.
constexpr const char* TEMPLATES_HELP =
    "the calibration templates (default: resources/templates beside the program)";

// Serial numbers are written in four digits; the checks below run after parsing, so that the
// help shows the plain value names.
constexpr int LARGEST_SERIAL = 9999;

// Adds a required integer option whose help shows the range; the range itself is checked by
// refused() after parsing.
CLI::Option* serial(CLI::App& command, const std::string& name, int& target,
                    const std::string& description) {
    return cli::option(command, name, target, "N", description + " (0 to 9999)")->required();
}

// Only the help names the two sides; the value is checked by refused() after parsing.
CLI::Option* side(CLI::App& command, std::string& target) {
    return cli::option(command, "--side", target, "PRT|SBD", "the head's side: port or starboard")
        ->required();
}

// The reason a parsed subcommand's values cannot be used, or nothing.
std::optional<std::string> refused(const std::vector<std::pair<std::string, int>>& serials,
                                   const std::string& side_key,
                                   const std::vector<std::pair<std::string, double>>& distances) {
    // Checks run in order, serials first, then the side, then the distances, and the first failure
    // is the one reported; for example --corvex-sn 10000 gives "--corvex-sn takes a serial number
    // from 0 to 9999, not 10000".
    for (const auto& [name, value] : serials)
        if (value < 0 || value > LARGEST_SERIAL)
            return name + " takes a serial number from 0 to 9999, not " + std::to_string(value);
    if (side_key != "PRT" && side_key != "SBD")
        return "--side takes PRT or SBD, not '" + side_key + "'";
    for (const auto& [name, value] : distances)
        if (!(value > 0))
            return name + " takes a distance above 0";
    return std::nullopt;
}

// An option that was not given stays empty, so the defaults of the later steps still apply.
std::optional<fs::path> path_of(const std::optional<std::string>& text) {
    return text ? std::optional<fs::path>(*text) : std::nullopt;
}

// The texts the options are read into; paths and serials are made from them after parsing.
struct Texts {
    // Several subcommands read into the same fields, such as cgs, out, templates and recording;
    // only the chosen subcommand's values are used after parsing.
    std::string cgs, lamp, plaque, wl_reg, output, recording;
    std::optional<std::string> spec_sn, out, templates, grader_cfg;
};

} // namespace

// Declares the four subcommands on one command line, parses, then checks the chosen subcommand's
// values and runs it, returning that run's exit status.
int run_command_line(const std::vector<std::string>& arguments) {
    cli::CommandLine line(
        "selkora-calibrate",
        "Corvex calibration without the window: wavelength registration, Selkora's own\n"
        "calibration files and frame grades. Files written are listed on standard output, one\n"
        "absolute path per line; warnings and errors go to standard error. Exit status: 0 done,\n"
        "1 failed, 2 wrong command line, 3 grade: a value fails",
        "selkora-calibrate register --cgs SBD1002.cgs --corvex-sn 42 --side SBD --head-sn 7 "
        "--spec-sn 1002 lab/HgAr_R0007_20240315.txt");
    Texts t;
    RegisterOptions reg;
    CalibrateOptions cal;
    GradeOptions grade;

    CLI::App& register_command = line.add_subcommand(
        "register",
        "adjusts a spectrometer's wavelength registration against a mercury-argon recording and "
        "writes CRVX-..._Wavelengths.txt and CRVX-..._Coefficients.cgs",
        "selkora-calibrate register --cgs SBD1002.cgs --corvex-sn 42 --side SBD --head-sn 7 "
        "--spec-sn 1002 lab/HgAr_R0007_20240315.txt");
    cli::option(register_command, "--cgs", t.cgs, "FILE", "the manufacturer's registration (.cgs)")
        ->required();
    serial(register_command, "--corvex-sn", reg.corvex_sn, "the instrument's serial number");
    side(register_command, reg.side);
    serial(register_command, "--head-sn", reg.head_sn, "the head's serial number");
    // Read as text and made into a serial after parsing, because a value that is not all digits is
    // also accepted.
    cli::option(register_command, "--spec-sn", t.spec_sn, "N|TEXT",
                "the spectrometer's serial: digits are a number, written in six digits\n"
                "(default: the .cgs file's name without extension)");
    cli::option(register_command, "--pre-shift", reg.pre_shift, "NM",
                "wavelength shift applied before the adjustment");
    cli::option(register_command, "--out", t.out, "DIR",
                "write the files in DIR, created if missing (default: the recording's folder)");
    cli::option(register_command, "--templates", t.templates, "DIR", TEMPLATES_HELP);
    cli::argument(register_command, "RECORDING", t.recording,
                  "the HgAr recording: a bench recording (.txt) or a Selkora raw log")
        ->required();
    line.set_usage(register_command,
                   "--cgs FILE --corvex-sn N --side PRT|SBD --head-sn N [--spec-sn N|TEXT]\n"
                   "    [--pre-shift NM] [--out DIR] [--templates DIR] RECORDING");

    CLI::App& calibrate_command = line.add_subcommand(
        "calibrate",
        "calibrates a head from a Selkora recording of dark and light frames in front of the "
        "lamp-lit plaque and writes its six calibration files in DIR/STEM/",
        "selkora-calibrate calibrate --lamp F-1234.dat --plaque T-2803.dat --wl-reg "
        "CRVX-0042_port_R-001001_20240315_Wavelengths.txt --corvex-sn 42 --side PRT --head-sn "
        "123 --spec-sn 1001 --operator 'A. Tester' lab/CORVEX_0042_20240315_093005.raw");
    cli::option(calibrate_command, "--lamp", t.lamp, "FILE",
                "the lamp's irradiance table (.dat tab-separated, or the certificate)")
        ->required();
    cli::option(calibrate_command, "--plaque", t.plaque, "FILE",
                "the plaque's reflectance table (.dat tab-separated, or the certificate)")
        ->required();
    cli::option(calibrate_command, "--wl-reg", t.wl_reg, "FILE",
                "the wavelength registration: .cgs or a wavelength interpolation file")
        ->required();
    serial(calibrate_command, "--corvex-sn", cal.corvex_sn, "the instrument's serial number");
    side(calibrate_command, cal.side);
    serial(calibrate_command, "--head-sn", cal.head_sn, "the head's serial number");
    // Read straight into an integer here, and checked for a negative value after parsing.
    cli::option(calibrate_command, "--spec-sn", cal.spec_sn, "N",
                "the spectrometer's serial number")
        ->required();
    cli::option(calibrate_command, "--operator", cal.operator_name, "TEXT",
                "who calibrates, written in every file")
        ->required();
    // Not required, yet refused() checks both distances whatever they hold, so the default values
    // in CalibrateOptions must also be above 0.
    cli::option(calibrate_command, "--run-dist", cal.run_dist, "CM",
                "lamp to plaque distance during the recording");
    cli::option(calibrate_command, "--mfr-dist", cal.mfr_dist, "CM",
                "distance of the lamp's irradiance certification");
    cli::option(calibrate_command, "--out", t.out, "DIR",
                "the files go to DIR/STEM/, STEM the recording's name without extension\n"
                "(default DIR: the recording's folder, created if missing)");
    cli::option(calibrate_command, "--templates", t.templates, "DIR", TEMPLATES_HELP);
    cli::argument(calibrate_command, "RECORDING", t.recording,
                  "the Selkora raw log of the head's dark and light frames")
        ->required();
    line.set_usage(calibrate_command,
                   "--lamp FILE --plaque FILE --wl-reg FILE --corvex-sn N --side PRT|SBD\n"
                   "    --head-sn N --spec-sn N --operator TEXT [--run-dist CM] [--mfr-dist CM]\n"
                   "    [--out DIR] [--templates DIR] RECORDING");

    CLI::App& interp_command = line.add_subcommand(
        "wl-interp",
        "writes the wavelength interpolation file (Brosnel's SpecCoefFile) of a .cgs registration",
        "selkora-calibrate wl-interp --cgs SBD1002.cgs --output SBD1002_Wavelengths.txt");
    cli::option(interp_command, "--cgs", t.cgs, "FILE", "the registration (.cgs)")->required();
    cli::option(interp_command, "--output", t.output, "FILE", "the interpolation file to write")
        ->required();
    cli::option(interp_command, "--templates", t.templates, "DIR", TEMPLATES_HELP);
    line.set_usage(interp_command, "--cgs FILE --output FILE [--templates DIR]");

    CLI::App& grade_command = line.add_subcommand(
        "grade",
        "grades a head's light and dark frames for characterization: one line NAME VALUE "
        "pass|fail each; exit 3 when a value fails",
        "selkora-calibrate grade --head-sn 123 lab/CORVEX_0042_20240315_093005.raw");
    serial(grade_command, "--head-sn", grade.head_sn, "the head's serial number");
    cli::option(grade_command, "--grader-cfg", t.grader_cfg, "FILE.json",
                "a JSON object that replaces the whole grader configuration\n"
                "(default: the built-in thresholds)");
    cli::argument(grade_command, "RECORDING", t.recording,
                  "a bench recording (.txt) or a Selkora raw log")
        ->required();
    line.set_usage(grade_command, "--head-sn N [--grader-cfg FILE.json] RECORDING");

    // A status here means parsing already ended the run, for help or a wrong command line, and it
    // is returned as it is.
    if (const auto status = line.parse(arguments))
        return *status;
    const CLI::App* chosen = line.chosen();
    if (chosen == nullptr)
        return line.usage_error("no subcommand given");
    // Built once for every subcommand; wl-interp uses only its templates folder.
    const OutputOptions output{path_of(t.out), path_of(t.templates)};
    // Turns a refusal reason into the exit status of the usage error, or nothing when the values
    // can be used.
    const auto usage_error = [&](const std::optional<std::string>& reason) {
        return reason ? std::optional<int>(line.usage_error(*reason)) : std::nullopt;
    };
    if (chosen == &register_command) {
        // register takes no distances, so only its two serials and its side are checked.
        if (const auto status = usage_error(refused(
                {{"--corvex-sn", reg.corvex_sn}, {"--head-sn", reg.head_sn}}, reg.side, {})))
            return *status;
        reg.cgs = t.cgs;
        // Left unset when not given, so the register step falls back to its own default.
        if (t.spec_sn)
            reg.spec_sn = calibration::SpectrometerSerial::from_text(*t.spec_sn);
        reg.output = output;
        reg.recording = t.recording;
        return run_register(reg, std::cout, std::cerr);
    }
    if (chosen == &calibrate_command) {
        // Checked before refused(), so a negative --spec-sn is reported ahead of any other fault.
        if (cal.spec_sn < 0)
            return line.usage_error("--spec-sn takes a serial number of 0 or more");
        if (const auto status = usage_error(
                refused({{"--corvex-sn", cal.corvex_sn}, {"--head-sn", cal.head_sn}}, cal.side,
                        {{"--run-dist", cal.run_dist}, {"--mfr-dist", cal.mfr_dist}})))
            return *status;
        cal.lamp = t.lamp;
        cal.plaque = t.plaque;
        cal.wl_reg = t.wl_reg;
        cal.output = output;
        cal.recording = t.recording;
        return run_calibrate(cal, std::cout, std::cerr);
    }
    if (chosen == &interp_command)
        return run_wl_interp({t.cgs, t.output, output.templates}, std::cout, std::cerr);
    // grade is the only subcommand left; it has no side, so "PRT" is passed only to get past the
    // side check, and only --head-sn is really checked.
    if (const auto status = usage_error(refused({{"--head-sn", grade.head_sn}}, "PRT", {})))
        return *status;
    grade.grader_cfg = path_of(t.grader_cfg);
    grade.recording = t.recording;
    return run_grade(grade, std::cout, std::cerr);
}

} // namespace selkora::calibrate_tool
