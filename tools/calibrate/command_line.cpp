// The command line of selkora-calibrate: options in any order, the recording last; -h/--help
// for the program and each subcommand; a wrong command line answered with the usage line and
// the reason (exit 2), as selkora-convert answers one.
#include "tools/calibrate/command_line.h"
#include "common/number_text.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>

namespace selkora::calibrate_tool {
namespace {

namespace fs = std::filesystem;

struct UsageError {
    std::string reason;
};

// The options of one command line: "--name value" pairs and the inputs.
class ParsedArguments {
public:
    ParsedArguments(const Arguments& args, const std::vector<std::string_view>& known) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (!arg.starts_with("--")) {
                inputs_.push_back(arg);
                continue;
            }
            if (std::find(known.begin(), known.end(), arg) == known.end())
                throw UsageError{"unknown option " + arg};
            if (i + 1 >= args.size())
                throw UsageError{arg + " needs a value"};
            values_[arg] = args[++i];
        }
    }

    std::optional<std::string> optional(const std::string& option) const {
        const auto found = values_.find(option);
        return found == values_.end() ? std::nullopt : std::optional(found->second);
    }
    std::string required(const std::string& option) const {
        const auto value = optional(option);
        if (!value)
            throw UsageError{"needs " + option};
        return *value;
    }
    std::optional<fs::path> optional_path(const std::string& option) const {
        const auto value = optional(option);
        return value ? std::optional<fs::path>(*value) : std::nullopt;
    }
    int serial(const std::string& option) const {
        const auto value = parse_int(required(option));
        if (!value || *value < 0 || *value > 9999)
            throw UsageError{option + " needs a serial number from 0 to 9999"};
        return static_cast<int>(*value);
    }
    double number(const std::string& option, double fallback, bool positive) const {
        const auto text = optional(option);
        if (!text)
            return fallback;
        const auto value = parse_double(*text);
        if (!value || !std::isfinite(*value) || (positive && *value <= 0))
            throw UsageError{option + " needs a" + (positive ? " positive" : "") + " number"};
        return *value;
    }
    std::string side() const {
        const std::string side = required("--side");
        if (side != "PRT" && side != "SBD")
            throw UsageError{"--side needs PRT or SBD"};
        return side;
    }
    fs::path recording() const {
        if (inputs_.size() != 1)
            throw UsageError{inputs_.empty()
                                 ? "needs a RECORDING"
                                 : "takes one RECORDING, not " + std::to_string(inputs_.size())};
        return inputs_.front();
    }
    void no_inputs() const {
        if (!inputs_.empty())
            throw UsageError{"unexpected argument " + inputs_.front()};
    }
    OutputOptions output() const { return {optional_path("--out"), optional_path("--templates")}; }

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> inputs_;
};

int parse_register(const Arguments& args, std::ostream& out, std::ostream& err) {
    const ParsedArguments parsed(args, {"--cgs", "--corvex-sn", "--side", "--head-sn", "--spec-sn",
                                        "--pre-shift", "--out", "--templates"});
    RegisterOptions o;
    o.cgs = parsed.required("--cgs");
    o.corvex_sn = parsed.serial("--corvex-sn");
    o.side = parsed.side();
    o.head_sn = parsed.serial("--head-sn");
    if (const auto spec = parsed.optional("--spec-sn"))
        o.spec_sn = calibration::SpectrometerSerial::from_text(*spec);
    o.pre_shift = parsed.number("--pre-shift", 0, false);
    o.output = parsed.output();
    o.recording = parsed.recording();
    return run_register(o, out, err);
}

int parse_calibrate(const Arguments& args, std::ostream& out, std::ostream& err) {
    const ParsedArguments parsed(args, {"--lamp", "--plaque", "--wl-reg", "--corvex-sn", "--side",
                                        "--head-sn", "--spec-sn", "--operator", "--run-dist",
                                        "--mfr-dist", "--out", "--templates"});
    CalibrateOptions o;
    o.lamp = parsed.required("--lamp");
    o.plaque = parsed.required("--plaque");
    o.wl_reg = parsed.required("--wl-reg");
    o.corvex_sn = parsed.serial("--corvex-sn");
    o.side = parsed.side();
    o.head_sn = parsed.serial("--head-sn");
    const auto spec = calibration::SpectrometerSerial::from_text(parsed.required("--spec-sn"));
    if (!spec.is_number())
        throw UsageError{"--spec-sn needs a number"};
    o.spec_sn = spec.number();
    o.operator_name = parsed.required("--operator");
    o.run_dist = parsed.number("--run-dist", 130, true);
    o.mfr_dist = parsed.number("--mfr-dist", 50, true);
    o.output = parsed.output();
    o.recording = parsed.recording();
    return run_calibrate(o, out, err);
}

int parse_wl_interp(const Arguments& args, std::ostream& out, std::ostream& err) {
    const ParsedArguments parsed(args, {"--cgs", "--output", "--templates"});
    parsed.no_inputs();
    WlInterpOptions o;
    o.cgs = parsed.required("--cgs");
    o.output = parsed.required("--output");
    o.templates = parsed.optional_path("--templates");
    return run_wl_interp(o, out, err);
}

int parse_grade(const Arguments& args, std::ostream& out, std::ostream& err) {
    const ParsedArguments parsed(args, {"--head-sn", "--grader-cfg"});
    GradeOptions o;
    o.head_sn = parsed.serial("--head-sn");
    o.grader_cfg = parsed.optional_path("--grader-cfg");
    o.recording = parsed.recording();
    return run_grade(o, out, err);
}

constexpr std::string_view OUTPUT_OPTIONS =
    "  --out DIR        write the files in DIR, created if missing (default: the recording's\n"
    "                   folder)\n"
    "  --templates DIR  the calibration templates (default: resources/templates beside the\n"
    "                   program)\n";

const Subcommand SUBCOMMANDS[] = {
    {"register",
     "--cgs FILE --corvex-sn N --side PRT|SBD --head-sn N [--spec-sn N|TEXT] [--pre-shift NM] "
     "[--out DIR] [--templates DIR] RECORDING",
     "adjusts a spectrometer's wavelength registration against a mercury-argon recording and "
     "writes CRVX-..._Wavelengths.txt and CRVX-..._Coefficients.cgs",
     parse_register,
     "  --cgs FILE       the manufacturer's registration (.cgs, required)\n"
     "  --corvex-sn N    the instrument's serial number (required)\n"
     "  --side S         PRT or SBD: the head's side (required)\n"
     "  --head-sn N      the head's serial number (required)\n"
     "  --spec-sn N|TEXT the spectrometer's serial: digits are a number, written in six digits\n"
     "                   (default: the .cgs file's name without extension)\n"
     "  --pre-shift NM   wavelength shift applied before the adjustment (default 0)\n"
     "  RECORDING        the HgAr recording: a bench recording (.txt) or a Selkora raw log\n",
     "register --cgs SBD1002.cgs --corvex-sn 42 --side SBD --head-sn 7 --spec-sn 1002 "
     "lab/HgAr_R0007_20240315.txt",
     true},
    {"calibrate",
     "--lamp FILE --plaque FILE --wl-reg FILE --corvex-sn N --side PRT|SBD --head-sn N "
     "--spec-sn N --operator TEXT [--run-dist CM] [--mfr-dist CM] [--out DIR] [--templates DIR] "
     "RECORDING",
     "calibrates a head from a Selkora recording of dark and light frames in front of the lamp-lit "
     "plaque and writes its six calibration files in DIR/STEM/",
     parse_calibrate,
     "  --lamp FILE      the lamp's irradiance table (.dat tab-separated, or the certificate)\n"
     "  --plaque FILE    the plaque's reflectance table (.dat tab-separated, or the certificate)\n"
     "  --wl-reg FILE    the wavelength registration: .cgs or a wavelength interpolation file\n"
     "  --corvex-sn N    the instrument's serial number (required)\n"
     "  --side S         PRT or SBD: the head's side (required)\n"
     "  --head-sn N      the head's serial number (required)\n"
     "  --spec-sn N      the spectrometer's serial number (required)\n"
     "  --operator TEXT  who calibrates, written in every file (required)\n"
     "  --run-dist CM    lamp to plaque distance during the recording (default 130)\n"
     "  --mfr-dist CM    distance of the lamp's irradiance certification (default 50)\n"
     "  RECORDING        the Selkora raw log of the head's dark and light frames\n",
     "calibrate --lamp F-1234.dat --plaque T-2803.dat --wl-reg CRVX-0042_port_R-001001_"
     "20240315_Wavelengths.txt --corvex-sn 42 --side PRT --head-sn 123 --spec-sn 1001 "
     "--operator 'A. Tester' lab/CORVEX_0042_20240315_093005.raw",
     true},
    {"wl-interp", "--cgs FILE --output FILE [--templates DIR]",
     "writes the wavelength interpolation file (Brosnel's SpecCoefFile) of a .cgs registration",
     parse_wl_interp,
     "  --cgs FILE       the registration (.cgs, required)\n"
     "  --output FILE    the interpolation file to write (required)\n"
     "  --templates DIR  the calibration templates (default: resources/templates beside the\n"
     "                   program)\n",
     "wl-interp --cgs SBD1002.cgs --output SBD1002_Wavelengths.txt", false},
    {"grade", "--head-sn N [--grader-cfg FILE.json] RECORDING",
     "grades a head's light and dark frames for characterization: one line NAME VALUE pass|fail "
     "each; exit 3 when a value fails",
     parse_grade,
     "  --head-sn N      the head's serial number (required)\n"
     "  --grader-cfg F   a JSON object that replaces the whole grader configuration (default: the\n"
     "                   built-in thresholds)\n"
     "  RECORDING        a bench recording (.txt) or a Selkora raw log\n",
     "grade --head-sn 123 lab/CORVEX_0042_20240315_093005.raw", false},
};

void print_help(std::ostream& out) {
    out << "usage: selkora-calibrate SUBCOMMAND [OPTIONS...] [RECORDING]\n"
           "       selkora-calibrate [SUBCOMMAND] --help\n\n"
           "Corvex calibration without the window: wavelength registration, Selkora's own\n"
           "calibration files, and frame grades. Files written are listed on standard output,\n"
           "one absolute path per line; warnings and errors go to standard error.\n"
           "Exit status: 0 done, 1 failed, 2 wrong command line, 3 grade: a value fails.\n\n"
           "Subcommands:\n";
    for (const Subcommand& command : SUBCOMMANDS)
        out << "  " << std::left << std::setw(11) << command.name << command.summary << "\n";
    out << "\nOptions:\n  -h, --help  print this help (after SUBCOMMAND: its own options)\n"
           "\nExample:\n  selkora-calibrate "
        << SUBCOMMANDS[0].example << "\n";
}

void print_subcommand_help(const Subcommand& command, std::ostream& out) {
    out << "usage: selkora-calibrate " << command.name << " " << command.usage << "\n\n"
        << command.summary << ".\n\nOptions:\n"
        << command.options;
    if (command.writes_files)
        out << OUTPUT_OPTIONS;
    out << "  -h, --help       print this help\n"
        << "\nExample:\n  selkora-calibrate " << command.example << "\n";
}

int usage_error(std::string_view usage, const std::string& reason, std::ostream& err) {
    err << "usage: selkora-calibrate " << usage << "\n"
        << "selkora-calibrate: " << reason << "\n";
    return EXIT_USAGE;
}

bool is_help(const std::string& argument) {
    return argument == "-h" || argument == "--help";
}

} // namespace

int run_command_line(const Arguments& args, std::ostream& out, std::ostream& err) {
    constexpr std::string_view PROGRAM_USAGE =
        "SUBCOMMAND [OPTIONS...] [RECORDING]   (selkora-calibrate --help lists them)";
    if (args.empty())
        return usage_error(PROGRAM_USAGE, "no subcommand given", err);
    if (is_help(args.front())) {
        print_help(out);
        return EXIT_OK;
    }
    for (const Subcommand& command : SUBCOMMANDS) {
        if (args.front() != command.name)
            continue;
        const Arguments rest(args.begin() + 1, args.end());
        if (std::any_of(rest.begin(), rest.end(), is_help)) {
            print_subcommand_help(command, out);
            return EXIT_OK;
        }
        try {
            return command.run(rest, out, err);
        } catch (const UsageError& e) {
            return usage_error(std::string(command.name) + " " + std::string(command.usage),
                               e.reason, err);
        }
    }
    return usage_error(PROGRAM_USAGE, "unknown subcommand '" + args.front() + "'", err);
}

} // namespace selkora::calibrate_tool
