#pragma once

#include "command_line.h"
#include "stray_light_matrix.h"
#include "thermal_params.h"

#include <cstdint>
#include <string>

namespace brosnel {

// Everything the options set, filled before any recording is read.
struct RunSettings {
    std::string side;
    double plaque_distance_cm = 130.0;
    double lamp_distance_cm = 50.0;
    int32_t pixel_shift = 0;
    double inttime_offset = 0.0;
    std::string spec_temp_path;
    ThermalCorrectionParams spec_temp;
    std::string dark_ave_path;
    ThermalCorrectionParams dark_ave;
    std::string stray_light_path;
    StrayLightCorrMatrix stray_light;
    std::string suffix;
    int32_t serial = 0;

    bool has_stray_light() const { return stray_light.row_count() == STRAY_LIGHT_SIZE; }
    static constexpr std::size_t STRAY_LIGHT_SIZE = 2048;
};

// Applies the options in command-line order (a repeated option is applied again) and returns the
// number of unrecognised ones. The -S, -D and -X files are read here.
int apply_options(const ParsedCommandLine& parsed, RunSettings& settings);

} // namespace brosnel
