/*
 * Turns parsed command-line options into a RunSettings: apply_options walks the options in order,
 * and apply_option hands each name to a setter, some of which read a file at once. Numbers go
 * through number and integer, so malformed text gives 0 instead of an error.
 */
#include "run_settings.h"

#include "console.h"
#include "platform.h"
#include "text_number.h"

#include <vector>

namespace brosnel {

namespace {

void apply_distances(const std::string& value, RunSettings& settings) {
    const auto comma = value.find(',');
    if (comma == std::string::npos) {
        fail("Parameter 'C' takes two numbers seprated by comma");
    }
    // Example: "130,50" sets 130 cm and 50 cm; number stops at a second comma, so "1,2,3" gives 1
    // and 2.
    settings.plaque_distance_cm = number(value.substr(0, comma));
    settings.lamp_distance_cm = number(value.substr(comma + 1));
}

ThermalCorrectionParams read_thermal(const std::string& path) {
    ThermalCorrectionParams params;
    params.ParseFile(path);
    // A file missing any of SE0, XE0 or WED is replaced by a default object, so partial values
    // never reach the settings.
    if (!params.valid) {
        params = ThermalCorrectionParams{};
    }
    return params;
}

void apply_stray_light(const std::string& path, RunSettings& settings) {
    settings.stray_light_path = path;
    settings.stray_light.ParseStrayLightLile(path);
    const auto rows = settings.stray_light.row_count();
    // A matrix of the wrong size is dropped together with its path, which leaves has_stray_light
    // false; the parse has already made sure it is square.
    if (rows != RunSettings::STRAY_LIGHT_SIZE) {
        console_line("stray_light_correction   ERROR:  SizeFound: " + std::to_string(rows) +
                     "  Expected: " + std::to_string(RunSettings::STRAY_LIGHT_SIZE));
        settings.stray_light.clear();
        settings.stray_light_path.clear();
    }
}

void apply_suffix(const std::string& value, RunSettings& settings) {
    if (value.empty()) {
        return;
    }
    // The suffix becomes part of the calibration file names, so it may not lead out of "CalFiles".
    if (value.find_first_of("/\\") != std::string::npos) {
        fail("Parameter 'I' may not contain a folder separator: " + value);
    }
    // Example: "A2" needs "-A2" plus the terminator, four bytes; STRCPY gets the three bytes after
    // the dash, exactly enough.
    std::vector<char> buffer(value.size() + 2);
    buffer[0] = '-';
    STRCPY(buffer.data() + 1, buffer.size() - 1, value.c_str());
    settings.suffix = buffer.data();
}

// Returns false for an unrecognised option name.
bool apply_option(const std::string& name, const std::string& value, RunSettings& settings) {
    if (name == "-A") {
        settings.side = value;
    } else if (name == "-C") {
        apply_distances(value, settings);
    } else if (name == "-Z") {
        settings.pixel_shift = integer(value);
    } else if (name == "-O") {
        settings.inttime_offset = number(value);
    } else if (name == "-S") {
        settings.spec_temp_path = value;
        settings.spec_temp = read_thermal(value);
    } else if (name == "-D") {
        settings.dark_ave_path = value;
        settings.dark_ave = read_thermal(value);
    } else if (name == "-X") {
        apply_stray_light(value, settings);
    } else if (name == "-I") {
        apply_suffix(value, settings);
    } else {
        return false;
    }
    return true;
}

} // namespace

int apply_options(const ParsedCommandLine& parsed, RunSettings& settings) {
    int unrecognised = 0;
    for (const auto& [name, value] : parsed.options) {
        if (!apply_option(name, value, settings)) {
            console_line("Unrecognized Option: " + name);
            ++unrecognised;
        }
    }
    return unrecognised;
}

} // namespace brosnel
