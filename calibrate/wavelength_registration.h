#pragma once
// Wavelength registration of a Corvex spectrometer: the mercury-argon line lists, the
// interpolation file that lists every pixel's manufacturer and adjusted wavelength (Brosnel's
// SpecCoefFile), the adjusted .cgs file, and the iterative adjustment of the registration
// against the HgAr peaks a head sees. The .cgs reader itself (read_cgs, compute_wavelength)
// lives in codecs/corvex/, which the driver shares.
#include "calibrate/spectrometer_serial.h"
#include "calibrate/template.h"
#include "codecs/corvex/pixel_registration.h"
#include "codecs/meridane/warnings.h"

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace calibration {

using corvex::CgsCoefficients;

// HgAr emission lines (nm).
inline constexpr std::array<double, 27> Wiki_HgAr_cw{
    253.652, 296.728, 302.15,  313.155, 334.148, 365.015, 404.656, 407.783, 435.833,
    546.074, 576.96,  579.066, 696.543, 706.722, 727.294, 738.398, 750.387, 763.511,
    772.376, 794.818, 800.616, 801.479, 810.369, 811.531, 826.452, 840.82,  842.465};
inline constexpr std::array<double, 28> StellarNet_HgAr_cw{
    253.65, 296.73, 302.15, 313.16, 334.15, 365.02, 404.66, 407.78, 435.83, 546.07,
    576.96, 579.07, 696.54, 706.72, 714.7,  727.29, 738.4,  750.39, 763.51, 772.38,
    794.82, 811.53, 826.45, 842.47, 852.14, 866.8,  912.3,  922.5};
// The lines the adjustment uses by default.
inline constexpr std::array<double, 15> Significant_HgAr_cw{
    313.155, 334.148, 365.015, 404.656, 435.833, 546.074, 696.543, 706.722,
    727.294, 738.398, 750.387, 763.511, 772.376, 794.818, 826.452};

// An interpolation file in channel order: entry k is pixel 2058 - k.
struct WlInterpFile {
    std::vector<double> pixels;
    std::vector<double> manufacturer;
    std::vector<double> adjusted;
};

// Lines shorter than three characters and lines starting "#", "SPECSN", "LOWWL", "HIGHWL" or
// "CGS_COEF" are skipped; every other line of exactly three tab-separated pieces is a pixel line
// (pixel, manufacturer wavelength, adjusted wavelength), placed by its pixel. Lines may end in
// CR LF. ValueError "Invalid line N in FILE." for a pixel line that does not hold three numbers,
// "Missing pixels in FILE file." unless each pixel 11 to 2058 comes exactly once.
WlInterpFile read_wl_interp_file(const std::filesystem::path& filename);

// The template "wl_reg_interp.txt" filled with the manufacturer's coefficients c0, then one line
// per pixel from 2058 down to 11: pixel, manufacturer wavelength and adjusted wavelength with
// six decimals, tab-separated. Written whole or not at all.
void write_wl_interp_file(const std::filesystem::path& filename, const CgsCoefficients& c0,
                          const CgsCoefficients& cc, const SpectrometerSerial& spec_sn = "NA",
                          const std::string& mfr_wl_reg_filename = "NA",
                          const std::filesystem::path& templates = templates_directory());

// The template "wl_reg_cgs.txt" filled with the coefficients c. Written whole or not at all.
void write_cgs(const std::filesystem::path& filename, const CgsCoefficients& c, int head_sn,
               const SpectrometerSerial& spec_sn = "NA",
               const std::string& mfr_wl_reg_filename = "NA",
               const std::string& raw_filename = "NA",
               const std::filesystem::path& templates = templates_directory());

// The interpolation file of a .cgs file alone: both wavelength columns from its coefficients,
// spec_sn its stem (text), mfr_wl_reg_filename its name.
void compute_wavelength_interp_file(const std::filesystem::path& filename,
                                    const std::filesystem::path& output_filename,
                                    const std::filesystem::path& templates = templates_directory());

struct AdjustedRegistration {
    CgsCoefficients coefficients;
    // The observed peaks of the lines, mapped through the last fit.
    std::vector<double> peak_wavelengths;
};

// Moves the registration c so that the peaks of `spectrum` (the head's mean light-minus-dark HgAr
// spectrum, 2048 values in channel order) fall on the lines of peak_cw: up to ten straight-line
// fits of the line wavelengths against the observed peaks (the largest value within `window` nm
// of each line, the first on a tie), each applied to the polynomial, until the mean absolute
// residual changes by less than 0.01 nm. Warns "Wavelength registration didn't converge." after
// ten. ValueError "No channel within 4 nm of the HgAr line at 313.155 nm." when a line has no
// channel in its window.
AdjustedRegistration
adjust_wavelength_registration(const CgsCoefficients& c, std::span<const double> spectrum,
                               double pre_shift = 0, double window = 4,
                               std::span<const double> peak_cw = Significant_HgAr_cw,
                               const meridane::WarningHandler& warn = meridane::log_warning);

} // namespace calibration
