/*
 * Runs one radiometer calibration from the command line. run_brosnel answers help first, then
 * creates a Brosnel on the heap and calls main inside a catch that turns exceptions into exit code
 * 1. main checks options, side and the six positional arguments, in that order, then scans the
 * dark and light recordings into the object's frame stores, derives frame statistics, optionally
 * corrects stray light, reads the wavelength registration and the lamp and plaque tables,
 * calibrates the channels and writes the calibration files. An empty lamp or plaque table does not
 * stop the run; it clears stats.data_ok, which later places the files under CalFilesNominal.
 */
#include "brosnel.h"

#include "cal_file_writer.h"
#include "calibration.h"
#include "command_line.h"
#include "console.h"
#include "run_settings.h"
#include "text_number.h"

#include <iostream>
#include <limits>

namespace brosnel {

namespace {

// The serial number, followed by the five input paths.
constexpr std::size_t POSITIONAL_COUNT = 6;

// Returns false, after printing why, when the side is missing or not one of the two heads.
bool check_side(const std::string& side) {
    // The empty check comes first, so a missing side gets its own message rather than the
    // not-one-of-two message.
    if (side.empty()) {
        console_line("Error: the radiometer side is required: give it with option -A Port or "
                     "-A Starboard");
        return false;
    }
    if (side != "Port" && side != "Starboard") {
        console_line("Side: " + side);
        console_line("Error: the side must be either \"Port\" or \"Starboard\"");
        return false;
    }
    return true;
}

void print_usage(const ParsedCommandLine& parsed, std::size_t argument_count) {
    console_line("Usage: " + parsed.program_name + USAGE_SUFFIX);
    console_line("argc = " + std::to_string(argument_count));
    console_line("Source code in Corvex Firmware Controller frames file");
}

// The sentinels are set before ParseFile. Whatever ParseFile does not overwrite stays as set here,
// and the header prints the serial as it is left.
HgArWavelengthReg read_registration(const std::string& path) {
    HgArWavelengthReg registration;
    registration.coefficients.clear();
    registration.spectrometer_sn = -999;
    registration.low_wavelength = std::numeric_limits<double>::max();
    registration.high_wavelength = std::numeric_limits<double>::lowest();
    registration.ParseFile(path);
    return registration;
}

WavelengthToValue read_table(const std::string& path, const char* what, bool& data_ok) {
    WavelengthToValue table;
    table.ParseFile(path);
    console_line("Have " + std::to_string(table.entries.size()) + what);
    // An empty table only clears data_ok, which both calls share, so the run goes on.
    if (table.entries.empty()) {
        data_ok = false;
    }
    return table;
}

} // namespace

Brosnel::Brosnel() : immersion_model_(std::make_unique<KVSCommon::ImmCoeffQuanAndFry>()) {}

Brosnel::~Brosnel() {
    console_line("Brosnel::~");
}

int Brosnel::main(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = tokenize_command_line(arguments);
    RunSettings settings;
    const int unrecognised = apply_options(parsed, settings);
    if (unrecognised > 0) {
        console("Error: " + std::to_string(unrecognised) + " input argument" +
                (unrecognised > 1 ? "s" : "") + " problematic.\n");
        return 1;
    }
    if (!check_side(settings.side)) {
        return 1;
    }
    if (parsed.positional.size() != POSITIONAL_COUNT) {
        print_usage(parsed, arguments.size());
        return 1;
    }
    // Positional 0 is the serial; the other five go to InputPaths in command-line order.
    settings.serial = integer(parsed.positional[0]);
    const InputPaths inputs{parsed.positional[1], parsed.positional[2], parsed.positional[3],
                            parsed.positional[4], parsed.positional[5]};

    const bool recordings_opened =
        scan_recordings(inputs.dark, inputs.light, settings.serial, stores_);
    // The open result is passed into the statistics rather than ending the run here.
    FrameStatistics stats = compute_frame_statistics(stores_, recordings_opened);
    // The correction changes stats before calibration reads them, so it must stay ahead of
    // calibrate_channels.
    if (settings.has_stray_light()) {
        correct_stray_light(stats, settings.stray_light);
    }
    const HgArWavelengthReg registration = read_registration(inputs.spec_coef);
    const WavelengthToValue lamp = read_table(inputs.lamp, " lamp data entries", stats.data_ok);
    const WavelengthToValue plaque = read_table(inputs.target, " target data", stats.data_ok);
    const std::vector<ChannelCalibration> channels = calibrate_channels(
        stats, CalibrationTables{registration, lamp, plaque}, settings, *immersion_model_);

    // Gathers everything the files record, including the raw arguments that each header echoes.
    const CalibrationRun run{arguments, settings, inputs, registration, stats, channels};
    // A calibration file that could not be written makes the run fail, after the others.
    return write_calibration_files(run) == 0 ? 0 : 1;
}

int run_brosnel(const std::vector<std::string>& arguments) {
    // The help is answered before the program object exists: a question, not a run.
    const ParsedCommandLine parsed = tokenize_command_line(arguments);
    if (asks_for_help(parsed)) {
        const std::string& path = parsed.program_name;
        // Only the part after the last slash or backslash is kept. With neither, npos + 1 wraps to
        // 0 and the whole name is kept; for example, bin/brosnel gives brosnel.
        std::cout << help_text(path.substr(path.find_last_of("/\\") + 1));
        return 0;
    }
    // Exceptions from construction, as well as from main, end here with exit code 1.
    try {
        auto program = std::make_unique<Brosnel>();
        return program->main(arguments);
    } catch (const std::exception& error) {
        console(std::string("Brosnel    Exception Occurred: ") + error.what() + "\n");
        return 1;
    }
}

} // namespace brosnel
