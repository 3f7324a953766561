/*
 * Writes the comment block that opens each calibration file, as four sections in a fixed order:
 * identity, wavelength registration, input files and characterization files, closed by a rule line
 * and a blank line. Every line except that final blank one starts with '#'. Nothing is cached:
 * each call queries the user, host, clock and file times again.
 */
#include "cal_file_header.h"

#include "platform.h"
#include "version.h"

#include <utility>

namespace brosnel {

namespace {

const char* const RULE = "################################################\n";

// Formats the current UTC time as year, three-letter month, day, hour and minute. The month index
// is wrapped into 0..11, so an out-of-range tm_mon still names a month; for example, -1 gives Dec
// and 13 gives Feb.
std::string utc_time_text() {
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm now = osGetUtcTime();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%s-%02d %02d:%02d (UTC)", now.tm_year + 1900,
                  MONTHS[(now.tm_mon % 12 + 12) % 12], now.tm_mday, now.tm_hour, now.tm_min);
    return text;
}

void write_identity(CalFileStream& out, const CalibrationRun& run) {
    out.put("%s", RULE);
    out.put("#\n");
    out.put("# Meridane Corvex Radiometer\n");
    // The serial is zero-padded to four digits, so 42 prints as 0042.
    out.put("# Radiometer s/n %04d  %s\n", static_cast<int>(run.settings.serial),
            run.settings.side.c_str());
    out.put("#\n");
    out.put("# Operator       %s\n", osGetUserName().c_str());
    out.put("# Machine        %s\n", osGetHostName().c_str());
    out.put("# File generated %s\n", utc_time_text().c_str());
    out.put("#\n");
    out.put("# git describe --always: %s\n", BROSNEL_VERSION);
    out.put("# compile date time: %s\n", BROSNEL_BUILD_TIME);
    out.put("#\n");
    out.put("# cmd Line: ");
    // Each argument is preceded by a space, so the list starts two spaces after the label.
    for (const std::string& argument : run.arguments) {
        out.put(" %s", argument.c_str());
    }
    out.put("\n");
    out.put("#\n");
    out.put("%s", RULE);
    out.put("#\n");
}

void write_registration(CalFileStream& out, const CalibrationRun& run) {
    const HgArWavelengthReg& registration = run.registration;
    out.put("# Spectrometer s/n %d\n", static_cast<int>(registration.spectrometer_sn));
    out.put("#\n");
    // The coefficient, pixel-range and wavelength-range lines appear only when the registration
    // file supplied coefficients.
    if (!registration.coefficients.empty()) {
        for (std::size_t i = 0; i < registration.coefficients.size(); ++i) {
            // One line per coefficient, named C0, C1 and so on, in %14e scientific form.
            out.put("# C%d %14e\n", static_cast<int>(i), registration.coefficients[i]);
        }
        // The range is printed from HIGH_PIXEL down to LOW_PIXEL.
        out.put("# p = pixel, range: %zu .. %zu\n", static_cast<std::size_t>(HIGH_PIXEL),
                static_cast<std::size_t>(LOW_PIXEL));
        out.put("# mfg-wavelength(p) = C0 + C1*p + C2*p^2 + C3 * p^3\n");
        out.put("# wavelength range: %.2f %.2f\n", registration.low_wavelength,
                registration.high_wavelength);
    }
    // The shift lines appear only for a nonzero shift; %+d keeps the sign, as in +2 or -1.
    if (run.settings.pixel_shift != 0) {
        out.put("# Pixel readout shifted by %+d pixel\n",
                static_cast<int>(run.settings.pixel_shift));
        out.put("# If pixel shift > 0, then wavelength shift for a given channel < 0\n");
        out.put("# If pixel shift < 0, then wavelength shift for a given channel > 0\n");
    }
    out.put("#\n");
    out.put("%s", RULE);
    out.put("#\n");
}

void write_inputs(CalFileStream& out, const CalibrationRun& run) {
    const InputPaths& inputs = run.inputs;
    // Each path goes through canonical_path before printing, and the two distances get one
    // decimal.
    out.put("# spec   data from %s\n", canonical_path(inputs.light).c_str());
    out.put("# dark   data from %s\n", canonical_path(inputs.dark).c_str());
    out.put("# HgAr wavelength reg file %s\n", canonical_path(inputs.spec_coef).c_str());
    out.put("# lamp   data from %s\n", canonical_path(inputs.lamp).c_str());
    out.put("# lamp calibration distance %.1f cm\n", run.settings.lamp_distance_cm);
    out.put("# lamp  to  plaque distance %.1f cm\n", run.settings.plaque_distance_cm);
    out.put("# plaque data from %s\n", canonical_path(inputs.target).c_str());
    out.put("#\n");
}

void write_characterizations(CalFileStream& out, const RunSettings& settings) {
    // Label and path pairs; holding pointers into settings avoids copying the paths.
    const std::pair<const char*, const std::string*> files[] = {
        {"Spec Temp Characterization File", &settings.spec_temp_path},
        {"Dark Average Characterization File", &settings.dark_ave_path},
        {"(Inverted) Stray Light Matrix file is", &settings.stray_light_path},
    };
    bool any = false;
    for (const auto& [label, path] : files) {
        // Characterization files with no path are left out entirely.
        if (path->empty()) {
            continue;
        }
        out.put("# %s %s  LastModifiedTime %s\n", label, file_name_of(*path).c_str(),
                last_modified_text(*path).c_str());
        any = true;
    }
    // The closing '#' line is written only when at least one file was listed.
    if (any) {
        out.put("#\n");
    }
}

} // namespace

// Section order here is the order in the file.
void write_header(CalFileStream& out, const CalibrationRun& run) {
    write_identity(out, run);
    write_registration(out, run);
    write_inputs(out, run);
    write_characterizations(out, run.settings);
    out.put("%s", RULE);
    out.put("\n");
}

} // namespace brosnel
