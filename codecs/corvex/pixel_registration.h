#pragma once
// The manufacturer's pixel registration (.cgs): the cubic that maps a spectrometer pixel to its
// wavelength. One reader serves the Corvex driver, its setup rule, selkora-convert and the
// calibration library.
#include <array>
#include <filesystem>
#include <vector>

namespace corvex {

// Pixel of channel i (0 to 2047): the channels run from pixel 2058 down to pixel 11.
constexpr int PIXEL_OF_CHANNEL_0 = 2058;
constexpr int LAST_PIXEL = 11;
constexpr std::size_t CHANNEL_COUNT = 2048;

// The registration coefficients C0 to C3.
using CgsCoefficients = std::array<double, 4>;

// C0 to C3 of the file at `filename`. A coefficient line starts "C", a digit and one space; its
// value is the text up to the next space. Other lines (and lines shorter than three characters)
// are ignored; lines may end in CR LF. ValueError "Missing coefficients in FILE file." when one
// of the four is absent, "Unexpected coefficient C4 in FILE file." for C4 to C9, "Invalid
// coefficient line N in FILE file." when the value is not a number; IoError when the file
// cannot be read.
CgsCoefficients read_cgs(const std::filesystem::path& filename);

// The 2048 channel wavelengths (nm): channel i is pixel p = 2058 - i at
// C0 + p (C1 + p (C2 + p C3)).
std::vector<double> compute_wavelength(const CgsCoefficients& c);

} // namespace corvex
