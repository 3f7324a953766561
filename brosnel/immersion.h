#pragma once

namespace KVSCommon {

// An immersion coefficient model, so that another model can replace it behind the same call.
class ImmCoeffBase {
public:
    virtual ~ImmCoeffBase() = default;
    virtual double immersion_coefficient(double wavelength_nm, double temperature_c,
                                         double salinity_psu) const = 0;
};

// Fused-silica window (Sellmeier, Malitson) in seawater (Quan and Fry 1995).
class ImmCoeffQuanAndFry : public ImmCoeffBase {
public:
    double immersion_coefficient(double wavelength_nm, double temperature_c,
                                 double salinity_psu) const override;
};

double fused_silica_index(double wavelength_nm);
double seawater_index(double wavelength_nm, double temperature_c, double salinity_psu);

// The older fixed polynomial, kept only for the comparison comment of the calibration files.
double legacy_immersion_polynomial(double wavelength_nm);

} // namespace KVSCommon
