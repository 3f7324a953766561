#pragma once
// Wavelengths of the spectrometer's pixels from a SUNA calibration file: lines "C0 value" to
// "C4 value" hold the coefficients of the wavelength polynomial of the pixel number (1 ... N);
// lines beginning with "/*" and all other lines are ignored.
#include <string_view>
#include <vector>

namespace suna {

struct Registration {
    enum class Status {
        registered, // wavelengths computed
        unreadable, // a coefficient line that does not read
        invalid     // two neighbouring wavelengths equal (a file without coefficients, say),
                    // or one beyond the range of a double
    };
    Status status;
    std::vector<double> wavelengths; // registered only
};

Registration register_wavelengths(std::string_view calibration_text, std::size_t n_channels);

// The channel numbers 0 ... n - 1, the x values when no registration holds.
std::vector<double> channel_numbers(std::size_t n_channels);

} // namespace suna
