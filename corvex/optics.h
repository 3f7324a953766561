#pragma once
// Optical helpers: seawater index and window immersion coefficient, gap-aware interpolation,
// calibration uncertainties, spectral stray-light matrices, line spread functions and Gaussian
// spectral weighting. Wavelengths in nm; no state.
#include <Eigen/Dense>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvex {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Quan and Fry (1995): temperature in degrees C, salinity in PSU.
double compute_index_refraction_seawater(double wavelength, double temperature, double salinity);
std::vector<double> compute_index_refraction_seawater(std::span<const double> wavelength,
                                                      double temperature, double salinity);

// Fused-silica window in seawater, per wavelength.
std::vector<double> compute_immersion_coefficient(std::span<const double> wavelength,
                                                  double temperature, double salinity);

// y (rows x len(x)) at xq, row by row. "pchip": monotone cubic through each row's finite
// samples, not-a-number outside them (and everywhere when y holds fewer than 4 finite values,
// or in a row with fewer than 2). Other methods are interp1d kinds, not-a-number outside x.
// With max_nan (absent or not-a-number: off), a query inside a run of more than max_nan
// non-finite samples is not-a-number. ignore_non_finite_boundaries first cuts x and y to the
// columns from the first to the last column finite in any row.
RowMatrix interp(std::span<const double> x, const RowMatrix& y, std::span<const double> xq,
                 const std::string& method = "pchip", std::optional<double> max_nan = 35.0,
                 bool ignore_non_finite_boundaries = false);
std::vector<double> interp(std::span<const double> x, std::span<const double> y,
                           std::span<const double> xq, const std::string& method = "pchip",
                           std::optional<double> max_nan = 35.0,
                           bool ignore_non_finite_boundaries = false);

// A relative uncertainty by wavelength.
struct UncertaintyTable {
    std::vector<double> wavelength;
    std::vector<double> relative;
};

// The folder "anc" of the program's resources, where the uncertainty tables ship.
std::filesystem::path anc_directory();
// f1713_unc.csv: wavelength and relative expanded uncertainty (k = 2), halved.
UncertaintyTable
irradiance_standard_uncertainty(const std::filesystem::path& anc = anc_directory());
// t2803_unc.csv: wavelength, avian, nist; relative = (avian + nist / 2) / 2; rows without a
// value dropped.
UncertaintyTable target_reflectance_uncertainty(const std::filesystem::path& anc = anc_directory());

struct CalibrationUncertaintyOptions {
    std::string type = "radiance"; // or "irradiance": no target term
    std::optional<UncertaintyTable> irradiance_standard_unc;
    std::optional<UncertaintyTable> target_reflectance_unc;
    double geometric_effect_unc = 0.014;
    double reproducibility_unc = 0.0023;
    std::filesystem::path anc = anc_directory();
};

// |r| * sqrt(i^2 + p^2 + geometric^2 + reproducibility^2), i and p interpolated at wl (ends
// held): an uncertainty is never negative, whatever the sign of the value.
std::vector<double>
radiometric_calibration_uncertainties(std::span<const double> wl, std::span<const double> r,
                                      const CalibrationUncertaintyOptions& options = {});
// The factor above, sqrt(i^2 + p^2 + geometric^2 + reproducibility^2), for each wavelength: what
// multiplies the magnitude of every spectrum sampled at wl.
std::vector<double> relative_calibration_uncertainty(std::span<const double> wl,
                                                     const CalibrationUncertaintyOptions& options);

// The inverse of a Gaussian spreading matrix (identity in the first and last hib + 1 rows).
Eigen::MatrixXd simple_ssl_c(std::span<const double> wavelengths, double sigma = 0.805,
                             int hib = 10);
// Zong et al. (2006): the stray-light distribution of `lsf` (reference lines along the rows),
// each row normalised by its in-band sum and zero in its band of ib / 2 pixels each side.
Eigen::MatrixXd zong06_stray_light_distribution(const Eigen::MatrixXd& lsf, int ib = 10);
// The inverse of identity + the distribution above.
Eigen::MatrixXd zong06_ssl_c(const Eigen::MatrixXd& lsf, int ib = 10);

// The line spread function of the Corvex spectrometers, in the folder "anc".
inline constexpr const char* LINE_SPREAD_FUNCTION_FILE = "Corvex0001PRT.LSF.csv";
// A comma-separated line spread function without header line: one row per sensor pixel, one
// column per reference line, then two columns that describe the row (dropped); empty cells are
// not-a-number. The result has the reference lines along its rows. ValueError for a cell that
// is no number, rows of unequal length or fewer than three columns; `name` names the file.
Eigen::MatrixXd parse_line_spread_function(std::string_view text, std::string_view name);
Eigen::MatrixXd read_line_spread_function(const std::filesystem::path& path);

// Measured lines (one per row, peaks increasing) spread to an n x n line spread function,
// rows between two peaks blended; rows outside the measured peaks not-a-number.
Eigen::MatrixXd lsf_diagonal_interp(const Eigen::MatrixXd& lsf);

// Median width in pixels of the part of each row above 10^-n of its peak, over rows narrower
// than a tenth of the columns; rows with nothing above the threshold are left out, and none
// left gives not-a-number.
double in_band_response(const Eigen::MatrixXd& lsf, int n = 3);

// r weighted by a Gaussian of `fwhm` centred on wlq, the weights normalised over the finite
// terms. ValueError "Query wavelength too close to spectrum boundaries" within 2 fwhm of an end.
double spectrally_weight_gaussian(std::span<const double> wl, std::span<const double> r, double wlq,
                                  double fwhm = 10);

} // namespace corvex
