/*
 * Reads "KEY = value" lines into SE0, XE0 and WED, skipping blank and # lines and logging lines
 * that lack an equals sign or hold an unknown key; valid is set only when all three keys have
 * appeared.
 */
#include "thermal_params.h"

#include "console.h"
#include "file_handle.h"
#include "line_reader.h"
#include "text_number.h"

namespace brosnel {

void ThermalCorrectionParams::ParseFile(const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "r"));
    if (!file) {
        fail("ThermalCorrectionParams::ParseFile    Error opening file: " + path + "\n");
    }
    bool seen_se0 = false;
    bool seen_xe0 = false;
    bool seen_wed = false;

    int line_number = 0;
    std::string line;
    while (read_line(file.get(), line)) {
        ++line_number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            console_line("ThermalCorrectionParams::ParseFile line#: " +
                         std::to_string(line_number) + "  missing assignemnet: " + line);
            continue;
        }
        // The file puts one character (a space) between the key and the equals sign.
        const std::string key = line.substr(0, equals == 0 ? 0 : equals - 1);
        // The value keeps its leading space, which number skips; "SE0 = 1.5" gives key "SE0" and
        // value " 1.5", but "SE0=1.5" gives key "SE" and is logged as invalid.
        const std::string value = line.substr(equals + 1);
        if (key == "SE0") {
            SE0 = number(value);
            seen_se0 = true;
        } else if (key == "XE0") {
            XE0 = number(value);
            seen_xe0 = true;
        } else if (key == "WED") {
            WED = number(value);
            seen_wed = true;
        } else {
            console_line("ThermalCorrectionParams::ParseFile    Invalid Key Pair  Key: " + key +
                         "  value: " + value);
        }
    }
    // A repeated key keeps its last value, and valid is overwritten on every parse.
    valid = seen_se0 && seen_xe0 && seen_wed;
}

} // namespace brosnel
