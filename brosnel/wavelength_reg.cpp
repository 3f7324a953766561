/*
 * Reads a tab-separated wavelength registration file into HgArWavelengthReg: key lines set the
 * serial, the wavelength bounds and the CGS coefficients, and pixel lines fill the two per-channel
 * wavelength arrays through parse_pixel_line. Keys are compared in upper case, so "lowwl" is
 * accepted too.
 */
#include "wavelength_reg.h"

#include "console.h"
#include "file_handle.h"
#include "line_reader.h"
#include "text_number.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace brosnel {

namespace {

std::string upper_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool starts_pixel_line(const std::string& key) {
    if (key.empty()) {
        return false;
    }
    const unsigned char first = static_cast<unsigned char>(key[0]);
    // A pixel line is recognised by its first character alone, so a key such as "-X" is taken as a
    // pixel line and fails the three-field check later.
    return std::isdigit(first) || first == '+' || first == '-' || first == '.';
}

std::string unrecognised_line(int line_number, const std::string& line) {
    return "HgArWavelengthReg::ParseFile  Unrecognozed Line  #: " + std::to_string(line_number) +
           " : " + line;
}

} // namespace

void HgArWavelengthReg::ParseFile(const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "r"));
    if (!file) {
        fail("ERROR: Cannot open HgArWavelengthReg coefficient file " + path);
    }
    // The bounds start inverted so the first pixel line sets both; a file with neither pixel lines
    // nor bound lines leaves them at max and lowest.
    low_wavelength = std::numeric_limits<double>::max();
    high_wavelength = std::numeric_limits<double>::lowest();
    registered_wavelength.fill(0.0);
    manufacturer_wavelength.fill(0.0);

    int line_number = 0;
    std::string line;
    while (read_line(file.get(), line)) {
        // line_number counts only non-comment, non-blank lines, so it differs from the position in
        // the file once such lines have been skipped.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        ++line_number;
        const auto tab = line.find('\t');
        const std::string key = upper_case(line.substr(0, tab));
        // Without a tab the whole line is the key and the value is empty, which number and integer
        // read as 0.
        const std::string value = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (key == "SPECSN") {
            spectrometer_sn = integer(value);
        } else if (key == "LOWWL") {
            low_wavelength = number(value);
        } else if (key == "HIGHWL") {
            high_wavelength = number(value);
        } else if (key == "CGS_COEFFICIENTS") {
            // A repeated CGS_COEFFICIENTS line replaces the earlier list.
            coefficients.clear();
            for (const auto& piece : split_tabs(value)) {
                coefficients.push_back(number(piece));
            }
        } else if (starts_pixel_line(key)) {
            parse_pixel_line(line, line_number);
        } else {
            console_line(unrecognised_line(line_number, line));
        }
    }
}

void HgArWavelengthReg::parse_pixel_line(const std::string& line, int line_number) {
    const auto pieces = split_tabs(line);
    if (pieces.size() != 3) {
        fail(unrecognised_line(line_number, line) + "\n");
    }
    const int32_t pixel = integer(pieces[0]);
    if (pixel < LOW_PIXEL || pixel > HIGH_PIXEL) {
        fail("HgArWavelengthReg::ParseFile  Line #:" + std::to_string(line_number) + "PixelNum: " +
             std::to_string(pixel) + " not in range LowPix: " + std::to_string(HIGH_PIXEL) + " : " +
             std::to_string(LOW_PIXEL));
    }
    const double manufacturer = number(pieces[1]);
    const double registered = number(pieces[2]);
    // The pixel lines only widen the bounds; a LOWWL/HIGHWL line read later overrides them.
    low_wavelength = std::min(low_wavelength, registered);
    high_wavelength = std::max(high_wavelength, registered);
    // Pixels are stored in reverse: pixel 2058 goes to channel 0 and pixel 11 to channel 2047,
    // covering all 2048 channels.
    const int channel = HIGH_PIXEL - pixel;
    manufacturer_wavelength[channel] = manufacturer;
    registered_wavelength[channel] = registered;
}

} // namespace brosnel
