/*
 * Splits the argument list into options and positional arguments and supplies the usage and help
 * texts. tokenize_command_line reads options until the first argument that is empty, lacks a
 * leading "-" or is exactly "-"; from there everything is positional. is_option_value decides
 * whether the following argument is a value, which lets negative numbers such as -0.5 be values.
 * asks_for_help only looks at the collected options.
 */
#include "command_line.h"

#include <cctype>

namespace brosnel {

// The header declares this extern, which gives the const pointer external linkage and one shared
// definition.
const char* const USAGE_SUFFIX =
    " [-I ID] [-S SpecTemp-Thermal] [-D DarkCount-Thermal] "
    "[-O offset_of_integration_time_in_seconds] [-X StrayLightMatrix] [-w{Z|N}] CorvexSN "
    "DarkDataFile LightDataFile SpecCoefFile LampFile TargetFile";

namespace {

// True for "-" followed only by digits and dots, with at least one digit and at most one dot:
// "-3.5" and "-.5" pass, while "-." and "-1.2.3" do not.
bool is_negative_number(const std::string& argument) {
    if (argument.size() < 2 || argument[0] != '-') {
        return false;
    }
    int digits = 0;
    int dots = 0;
    for (std::size_t i = 1; i < argument.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(argument[i]))) {
            ++digits;
        } else if (argument[i] == '.') {
            ++dots;
        } else {
            return false;
        }
    }
    return digits > 0 && dots <= 1;
}

} // namespace

bool is_option_value(const std::string& argument) {
    return argument.empty() || argument[0] != '-' || is_negative_number(argument);
}

ParsedCommandLine tokenize_command_line(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    if (!arguments.empty()) {
        parsed.program_name = arguments[0];
    }
    // Index 0 is the program name, so option scanning starts at 1.
    std::size_t i = 1;
    while (i < arguments.size()) {
        const std::string& token = arguments[i];
        // The first argument that is empty, lacks a leading "-" or is exactly "-" ends option
        // scanning; it and everything after it become positional.
        if (token.empty() || token[0] != '-' || token == "-") {
            parsed.positional.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                                     arguments.end());
            break;
        }
        std::string next_value;
        bool value_from_next = false;
        // The possible value is looked up before the joined form is checked, and a joined token
        // ignores it.
        if (i + 1 < arguments.size() && is_option_value(arguments[i + 1])) {
            next_value = arguments[i + 1];
            value_from_next = true;
        }
        // Only single-dash tokens longer than two characters are split. A token beginning with
        // "--", such as "--help", stays whole and may take the next argument as its value below.
        if (token.size() > 2 && token.compare(0, 2, "--") != 0) {
            // A joined value such as -wZ: the next argument stays for the next round.
            parsed.options.emplace_back(token.substr(0, 2), token.substr(2));
            ++i;
            continue;
        }
        // Any option takes the next argument when is_option_value accepts it. "-A Port" yields
        // ("-A", "Port") and moves i by 2, and "-h" followed by "0123" also takes "0123" as its
        // value. An option that comes last or before another option gets an empty value.
        parsed.options.emplace_back(token, next_value);
        // An empty next argument is not consumed: it ends option scanning as a positional.
        i += (value_from_next && !next_value.empty()) ? 2 : 1;
    }
    return parsed;
}

bool asks_for_help(const ParsedCommandLine& parsed) {
    for (const auto& option : parsed.options) {
        if (option.first == "-h" || option.first == "--help") {
            return true;
        }
    }
    return false;
}

std::string help_text(const std::string& program) {
    return "usage: " + program +
           " [options] CorvexSN DarkDataFile LightDataFile SpecCoefFile LampFile TargetFile\n"
           "\n"
           "Computes the six calibration files of one Corvex radiometer head from a recording of\n"
           "dark and light frames taken in front of a lamp-lit plaque, into the folder CalFiles "
           "of\n"
           "the working folder. Progress and errors go to standard error. Exit status 0 when the\n"
           "run ended, 1 after a wrong command line or an error.\n"
           "\n"
           "Arguments:\n"
           "  CorvexSN        serial number of the head, a whole number\n"
           "  DarkDataFile    raw recording scanned for dark frames\n"
           "  LightDataFile   raw recording scanned for light frames (may be the dark one)\n"
           "  SpecCoefFile    wavelength registration file\n"
           "  LampFile        lamp irradiance table\n"
           "  TargetFile      plaque reflectance table\n"
           "\n"
           "Options (each name is two characters; the value follows it):\n"
           "  -A SIDE         radiometer side: Port or Starboard (required)\n"
           "  -C A,B          lamp-to-plaque and lamp calibration distances in cm (default "
           "130,50)\n"
           "  -Z N            pixel shift, noted in the file headers (default 0)\n"
           "  -O X            integration time offset, in the unit of the integration time field\n"
           "                  (default 0)\n"
           "  -S FILE         spectrometer temperature characterization (default: none)\n"
           "  -D FILE         dark average characterization (default: none)\n"
           "  -X FILE         inverted stray-light matrix of 2048 x 2048 (default: none)\n"
           "  -I ID           suffix \"-ID\" of the file names (default: none)\n"
           "  -h, --help      print this help\n"
           "\n"
           "Example:\n"
           "  " +
           program +
           " -A Port -C 130,50 -I CX-1 0123 cal.raw cal.raw wavelengths.txt lamp.txt plaque.txt\n";
}

} // namespace brosnel
