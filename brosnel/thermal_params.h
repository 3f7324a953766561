#pragma once

#include <string>

namespace brosnel {

// The three coefficients of a thermal characterization (spectrometer temperature or dark
// average), written into the calibration files' thermal response lines.
class ThermalCorrectionParams {
public:
    void ParseFile(const std::string& path);

    bool valid = false;
    double SE0 = 0.0;
    double XE0 = 0.0;
    double WED = 0.0;
};

} // namespace brosnel
