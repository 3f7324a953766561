// Counts to temperatures and to c and a spectra with the device file's clean-water offsets and
// temperature corrections.
#include "codecs/acs/acs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace acs {

double ACS::compute_external_temperature(double counts) {
    return -7.1023317e-13 * counts * counts * counts + 7.0934192e-08 * counts * counts -
           0.00387065673 * counts + 95.8241397;
}

double ACS::compute_internal_temperature(double counts) {
    // Thermistor in a divider at 4.516 V, read by a 16-bit converter over 5 V.
    const double volts = 5 * counts / 65535;
    const double resistance = 10000 * volts / (4.516 - volts);
    if (!(resistance > 0) || !std::isfinite(resistance))
        throw std::domain_error("Internal temperature counts out of the thermistor's range: " +
                                std::to_string(counts));
    const double ln_r = std::log(resistance);
    return 1 / (0.00093135 + 0.000221631 * ln_r + 1.25741e-07 * ln_r * ln_r * ln_r) - 273.15;
}

CalibratedFrameContainer ACS::calibrate_frame(const RawFrameContainer& raw,
                                              bool get_external_temperature) const {
    CalibratedFrameContainer cal;
    cal.internal_temperature = compute_internal_temperature(raw.t_int);
    cal.flag_outside_calibration_range =
        !t.empty() && (cal.internal_temperature < t.front() || cal.internal_temperature > t.back());
    const std::vector<double> delta_c = f_delta_t_c(cal.internal_temperature);
    const std::vector<double> delta_a = f_delta_t_a(cal.internal_temperature);
    const std::size_t n = std::min({raw.c_sig.size(), offset_c.size(), delta_c.size()});
    const double inverse_x = 1 / x;
    cal.c.resize(n);
    cal.a.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        // A zero count gives inf or nan in its element alone, passed on as it is.
        cal.c[k] = offset_c[k] -
                   inverse_x * std::log(static_cast<double>(raw.c_sig[k]) / raw.c_ref[k]) -
                   delta_c[k];
        cal.a[k] = offset_a[k] -
                   inverse_x * std::log(static_cast<double>(raw.a_sig[k]) / raw.a_ref[k]) -
                   delta_a[k];
    }
    if (get_external_temperature)
        cal.external_temperature = compute_external_temperature(raw.t_ext);
    return cal;
}

} // namespace acs
