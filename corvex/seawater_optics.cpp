// Refractive index of seawater and the immersion coefficient of the radiometer window.
#include "corvex/optics.h"

#include <cmath>

namespace corvex {

// A polynomial in temperature and salinity plus terms in 1/wavelength, 1/wavelength² and
// 1/wavelength³, with the constants n0 to n9.
double compute_index_refraction_seawater(double wavelength, double temperature, double salinity) {
    constexpr double n0 = 1.31405, n1 = 0.0001779, n2 = -1.05e-6, n3 = 1.6e-8, n4 = -2.02e-6,
                     n5 = 15.868, n6 = 0.01155, n7 = -0.00423, n8 = -4382, n9 = 1145500;
    const double t = temperature;
    const double s = salinity;
    const double l = wavelength;
    return n0 + (n1 + n2 * t + n3 * t * t) * s + n4 * t * t + (n5 + n6 * s + n7 * t) / l +
           n8 / (l * l) + n9 / (l * l * l);
}

// Applies the scalar formula to each wavelength at one temperature and salinity, keeping input
// order; an empty span gives an empty vector.
std::vector<double> compute_index_refraction_seawater(std::span<const double> wavelength,
                                                      double temperature, double salinity) {
    std::vector<double> n;
    n.reserve(wavelength.size());
    for (const double l : wavelength)
        n.push_back(compute_index_refraction_seawater(l, temperature, salinity));
    return n;
}

std::vector<double> compute_immersion_coefficient(std::span<const double> wavelength,
                                                  double temperature, double salinity) {
    std::vector<double> coefficients;
    coefficients.reserve(wavelength.size());
    for (const double l : wavelength) {
        // x is the square of wavelength/1000, the variable of the three-term formula for ng below.
        const double x = (l / 1000) * (l / 1000);
        const double ng = std::sqrt(1 + 0.6961663 * x / (x - 0.0684043 * 0.0684043) +
                                    0.4079426 * x / (x - 0.1162414 * 0.1162414) +
                                    0.8974794 * x / (x - 9.896161 * 9.896161));
        const double nw = compute_index_refraction_seawater(l, temperature, salinity);
        // Combines nw and ng as nw·(nw+ng)²/(1+ng)², e.g. nw = 1.34 and ng = 1.46 give
        // 1.34·7.84/6.0516 ≈ 1.736.
        coefficients.push_back(nw * (nw + ng) * (nw + ng) / ((1 + ng) * (1 + ng)));
    }
    return coefficients;
}

} // namespace corvex
