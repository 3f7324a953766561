#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brosnel {

constexpr int CHANNEL_COUNT = 2048;
// Bounds of the detector's active pixel range; channel index k is pixel HIGH_PIXEL - k.
constexpr int LOW_PIXEL = 11;
constexpr int HIGH_PIXEL = 2058;

// The wavelength registration of one spectrometer: pixel lines of pixel number, manufacturer
// wavelength and registered wavelength, and a few key lines.
class HgArWavelengthReg {
public:
    void ParseFile(const std::string& path);

    std::vector<double> coefficients;
    int32_t spectrometer_sn = -999;
    double low_wavelength = 0.0;
    double high_wavelength = 0.0;
    std::array<double, CHANNEL_COUNT> registered_wavelength{};
    std::array<double, CHANNEL_COUNT> manufacturer_wavelength{};

private:
    void parse_pixel_line(const std::string& line, int line_number);
};

} // namespace brosnel
