/*
 * Builds the command line of selkora-process and turns the parsed values into ProcessOptions. Some
 * options parse straight into fields of the options; others go into locals and are copied only
 * after parsing succeeds. After parsing, checks that span several options run: profile flag names,
 * and --skip-bytes allowed only with rudics. Then the path, mode, format and file values are
 * copied over. The result is an exit status when the program must stop, or nullopt to go on with
 * processing.
 */
#include "tools/process/options.h"

#include "common/command_line.h"
#include "corvex/flags.h"

namespace selkora::process {
namespace {

// One line; the help lists every option.
constexpr const char* USAGE = "--kind pfw|ffw|rudics|selkora|tiller --cal PATH [OPTIONS] FILE...";

// Checks whose own texts stay out of the help: the description lists the values.
CLI::Validator one_of(std::vector<std::string> choices) {
    // The empty description stops CLI11 from adding its own list of values to the help, since each
    // option's text already names them.
    return CLI::IsMember(std::move(choices)).description("");
}

CLI::Validator within(int low, int high) {
    return CLI::Range(low, high).description("");
}

CLI::Option* serial(CLI::App& app, const std::string& name, std::optional<int>& target,
                    const std::string& description) {
    // Serial numbers are limited to 0 through 9999; an option that is not given stays nullopt.
    return cli::option(app, name, target, "N", description)->check(within(0, 9999));
}

} // namespace

std::optional<int> parse_command_line(const std::vector<std::string>& arguments,
                                      ProcessOptions& o) {
    cli::CommandLine line(
        "selkora-process",
        "Calibrates Corvex recordings into L1A netCDF and CSV files: dark subtraction, spectral\n"
        "stray light, calibration, uncertainties, sample flags and integrity. Each recording is\n"
        "processed on its own and written whole or not at all: one that fails does not stop\n"
        "the others. Exit status: 0 all written, 1 a recording or the calibration failed,\n"
        "2 wrong command line.",
        "selkora-process --kind selkora --cal cal/CRVX0007 --site Hawaii "
        "logs/CVX0007_20240315_093005.raw");
    // Later subcommands (chosen by the first argument) are declared on `line` beside these
    // options; the processing below stays the form without a subcommand.
    CLI::App& app = line.app();
    // These locals hold values whose ProcessOptions fields have another form or are set only when
    // given; they are copied after the checks pass.
    std::string cal;
    // By default both formats are written.
    std::string format = "nc,csv";
    std::optional<std::string> mode;
    std::optional<std::string> anc;
    std::optional<std::string> out;
    std::vector<std::string> files;
    cli::option(app, "--kind", o.kind, "K", "pfw, ffw, rudics, selkora or tiller")
        ->required()
        ->check(one_of({"pfw", "ffw", "rudics", "selkora", "tiller"}));
    cli::option(app, "--cal", cal, "PATH",
                "calibration folder or .sip; with Properties.txt it gives the serial numbers,\n"
                "which the serial options override")
        ->required();
    serial(app, "--sn", o.sn, "instrument serial (required without Properties.txt)");
    serial(app, "--prt-sn", o.prt_sn, "port head serial (required without Properties.txt)");
    serial(app, "--stb-sn", o.stb_sn, "starboard head serial (required without Properties.txt)");
    serial(app, "--crn-sn", o.crn_sn,
           "serial of the mast irradiance sensor (default: none, or Properties.txt)");
    cli::option(app, "--skip-bytes", o.skip_bytes, "N", "rudics: bytes before the first frame");
    cli::option(app, "--dark", o.dark, "M", "interpolate, mean, median, manufacturer or zero")
        ->check(one_of({"interpolate", "mean", "median", "manufacturer", "zero"}));
    cli::option(app, "--dark-window", o.dark_window, "N", "dark frames smoothed together")
        ->check(within(1, 100000));
    cli::option(app, "--ssl", o.ssl, "M", "stray-light correction: zong06, fwhm or none")
        ->check(one_of({"zong06", "fwhm", "none"}));
    cli::option(app, "--anc", anc, "DIR", "ancillary tables (default: the installed anc folder)");
    cli::flag(app, "--shape", o.shape, "add the profile-shape tests to the integrity word");
    cli::option(app, "--saturation", o.saturation, "COUNTS",
                "counts from which a Lu sample is flagged saturated")
        ->check(CLI::NonNegativeNumber.description(""));
    cli::repeated_option(app, "--profile-flag", o.profile_flags, "NAME",
                         "set a profile flag (NO_GPS_FIX, ...); repeatable");
    cli::option(app, "--platform", o.platform, "N", "float number")->check(within(0, 9999));
    cli::option(app, "--site", o.site, "TEXT",
                "site name; its first two letters make the site code (default: empty)");
    cli::option(app, "--deployment", o.deployment, "TEXT", "deployment label (default: empty)");
    cli::option(app, "--mode", mode, "M",
                "NRT, DM or FF (default NRT for rudics, DM for pfw, FF otherwise)")
        ->check(one_of({"NRT", "DM", "FF"}));
    cli::option(app, "--format", format, "F", "nc, csv or nc,csv")
        ->check(one_of({"nc", "csv", "nc,csv", "csv,nc"}));
    cli::option(app, "--out", out, "DIR",
                "write the files in DIR (default: beside each recording; pfw: beside the first)");
    cli::flag(app, "--quiet", o.quiet, "no step and progress lines on standard error");
    // required() demands at least one recording.
    cli::arguments(app, "FILE", files, "recordings (pfw: all of them are one profile)")->required();
    line.set_usage(app, USAGE);

    // parse returns a status for help or a wrong command line; the checks below run only after it
    // succeeds.
    if (const auto status = line.parse(arguments))
        return status;
    // Each --profile-flag name must be known to corvex::ProfileFlags; the first unknown name ends
    // with a usage error.
    for (const std::string& flag : o.profile_flags)
        if (!corvex::ProfileFlags::is_known(flag))
            return line.usage_error("unknown profile flag '" + flag + "'");
    // Only a positive value is refused for other kinds, so an explicit 0 passes with any --kind.
    if (o.skip_bytes > 0 && o.kind != "rudics")
        return line.usage_error("--skip-bytes is for --kind rudics");
    o.cal = cal;
    o.mode = mode;
    // anc and out replace the fields only when given; otherwise the fields keep their defaults.
    if (anc)
        o.anc = *anc;
    if (out)
        o.out = *out;
    // Substring tests cover every allowed value: "nc,csv" and "csv,nc" set both flags, while "nc"
    // or "csv" sets only one.
    o.write_nc = format.find("nc") != std::string::npos;
    o.write_csv = format.find("csv") != std::string::npos;
    o.files.assign(files.begin(), files.end());
    return std::nullopt;
}

} // namespace selkora::process
