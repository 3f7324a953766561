#pragma once
// HyperBB lines and their calibration: the three firmware data formats, the plaque and
// temperature calibrations (MAT-files), and the calibration of one measurement into the volume
// scattering function at the instrument's angle (beta_u) and the particulate backscattering
// coefficient (bb).
#include "codecs/hyperbb/interpolation.h"
#include "codecs/hyperbb/mat_file.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace hyperbb {

// One measurement after calibration.
struct CalibratedFrame {
    double beta_u = 0;           // m-1 sr-1
    double bb = 0;               // m-1
    double wavelength = 0;       // the scan wavelength, nm
    int gain = 0;                // the gain channel used: 3, 2, 1, or 0 when all saturate
    bool zero_reference = false; // the net reference was zero
};

class HyperBBParser {
public:
    static constexpr int LEGACY_DATA_FORMAT = 0;
    static constexpr int ADVANCED_DATA_FORMAT = 1;
    static constexpr int LIGHT_DATA_FORMAT = 2;
    static constexpr double SATURATION_LEVEL = 4000;

    // `data_format` is "legacy", "advanced" or "light" in any letter case. Throws ValueError
    // "Data format not recognized.", "Wavelength from calibration files don't match.", or the
    // reason a file cannot be used.
    HyperBBParser(const std::string& plaque_file, const std::string& temperature_file,
                  const std::string& data_format);
    // The same from files already read.
    HyperBBParser(const MatFile& plaque, const MatFile& temperature,
                  const std::string& data_format);

    int data_format() const { return data_format_; }
    // The line's field names (also the products-log columns), how each is read ("int", "real"
    // or "text") and their products formats.
    const std::vector<std::string>& FRAME_VARIABLES() const;
    const std::vector<std::string>& FRAME_TYPES() const;
    const std::vector<std::string>& FRAME_PRECISIONS() const;
    // The products-log columns: the line's fields, then beta_u and bb.
    struct ProductsColumns {
        std::vector<std::string> names, units, precisions;
    };
    ProductsColumns products_columns() const;

    const std::vector<double>& wavelength() const { return wavelength_; }
    const std::vector<double>& mu() const { return mu_; }
    double theta() const { return theta_; }
    void set_theta(double theta);
    double Xp() const { return xp_; }

    // The temperature correction factors at each (wavelength, LED temperature) pair; a single
    // temperature applies to every wavelength. ValueError for a non-finite temperature or a
    // span of temperatures beyond 1000 degC.
    std::vector<double> compute_temperature_coefficients(const std::vector<double>& wl,
                                                         const std::vector<double>& t) const;

    // The line's fields as numbers (text fields NaN); empty when the field count is not the
    // format's. ValueError for a malformed number.
    std::vector<double> parse(std::string_view line) const;
    // ValueError when the scan wavelength is not calibrated or the LED temperature is not
    // finite.
    CalibratedFrame calibrate(const std::vector<double>& frame) const;

    // The position of the field `name` in the current format's lines, or -1.
    int position(std::string_view name) const;
    // The index of the calibration wavelength equal to `wl`, or -1.
    int wavelength_index(double wl) const;

    struct Format; // one data format's fields and the positions of the named ones

private:
    void load_temperature_file(const MatFile& file);
    void load_plaque_file(const MatFile& file);
    double dark(int channel, double gain, double wl) const;
    double temperature_coefficient(double wl, double t) const;

    int data_format_ = ADVANCED_DATA_FORMAT;
    const Format* format_ = nullptr;
    double theta_ = 135;
    double xp_ = 0;
    std::vector<double> wavelength_;
    std::vector<std::vector<double>> cal_t_coef_;
    double pmt_ref_gain_ = 0, pmt_gamma_ = 0, gain12_ = 0, gain23_ = 0;
    std::array<GridInterpolator, 3> dark_;
    std::vector<double> mu_;
};

} // namespace hyperbb
