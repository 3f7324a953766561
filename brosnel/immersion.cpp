/*
 * Computes the refractive indices of fused silica and seawater from the wavelength in nm, and
 * ImmCoeffQuanAndFry combines them into an immersion coefficient. legacy_immersion_polynomial is a
 * separate polynomial in wavelength that uses neither index.
 */
#include "immersion.h"

#include <cmath>

namespace KVSCommon {

double fused_silica_index(double wavelength_nm) {
    // The dispersion terms take the wavelength in micrometres, so 550 nm enters as x = 0.3025.
    const double um = wavelength_nm / 1000.0;
    const double x = um * um;
    const double n2 = 1.0 + 0.6961663 * x / (x - 0.0684043 * 0.0684043) +
                      0.4079426 * x / (x - 0.1162414 * 0.1162414) +
                      0.8974794 * x / (x - 9.896161 * 9.896161);
    return std::sqrt(n2);
}

double seawater_index(double wavelength_nm, double temperature_c, double salinity_psu) {
    const double t = temperature_c;
    const double s = salinity_psu;
    const double l = wavelength_nm;
    return 1.31405 + (1.779e-4 - 1.05e-6 * t + 1.6e-8 * t * t) * s - 2.02e-6 * t * t +
           (15.868 + 0.01155 * s - 0.00423 * t) / l - 4382.0 / (l * l) + 1.1455e6 / (l * l * l);
}

double ImmCoeffQuanAndFry::immersion_coefficient(double wavelength_nm, double temperature_c,
                                                 double salinity_psu) const {
    const double nw = seawater_index(wavelength_nm, temperature_c, salinity_psu);
    const double ng = fused_silica_index(wavelength_nm);
    // With nw = 1 the expression reduces to 1, so a window in a medium of index 1 gets coefficient
    // 1.
    return nw * (nw + ng) * (nw + ng) / ((1.0 + ng) * (1.0 + ng));
}

double legacy_immersion_polynomial(double wavelength_nm) {
    const double l = wavelength_nm;
    return 4.041614e-17 * std::pow(l, 6) - 1.60566e-13 * std::pow(l, 5) +
           2.590799e-10 * std::pow(l, 4) - 2.172093e-7 * std::pow(l, 3) +
           9.996268e-5 * std::pow(l, 2) - 0.02413078 * l + 4.16281;
}

} // namespace KVSCommon
