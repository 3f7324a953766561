#pragma once
// The manufacturer's pixel registration (.cgs): the cubic that maps a spectrometer pixel to its
// wavelength.
#include <filesystem>
#include <vector>

namespace corvex {

// Pixel of channel i (0 to 2047): the channels run from pixel 2058 down.
constexpr int PIXEL_OF_CHANNEL_0 = 2058;

// The 2048 channel wavelengths (nm) of the registration at `path`: channel i is pixel
// p = 2058 - i at C0 + C1 p + C2 p^2 + C3 p^3. Lines "C<digit> <number>" set the coefficients;
// lines shorter than 3 characters are skipped. ValueError "Missing coefficients in {} file."
// when any of C0 to C3 is absent; IoError when the file cannot be read.
std::vector<double> read_manufacturer_pixel_registration(const std::filesystem::path& path);

} // namespace corvex
