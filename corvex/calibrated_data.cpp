// Calibrated data containers from frame tables, their uncertainties, and the instrument a
// container's history names.
#include "common/errors.h"
#include "corvex/corvex.h"
#include "corvex/corvex_data.h"

#include <cmath>

namespace corvex {
namespace {

// Each channel label becomes one wavelength, in channel order. Double labels are kept as they are
// and integer labels are converted. Any other label becomes NaN, so the vector always has one
// entry per channel.
std::vector<double> wavelengths(const FrameTable& table) {
    std::vector<double> wl;
    wl.reserve(table.channels.size());
    for (const Channel& channel : table.channels) {
        if (const auto* d = std::get_if<double>(&channel))
            wl.push_back(*d);
        else if (const auto* i = std::get_if<std::int64_t>(&channel))
            wl.push_back(static_cast<double>(*i));
        else
            wl.push_back(std::nan(""));
    }
    return wl;
}

} // namespace

// The calibrated head tables are moved into a container built on a default Reference, keyed by
// head name in the map's iteration order.
CorvexData Corvex::calibrate(FrameTables tables, const std::string& dark_method,
                             const Progress& progress) {
    FrameTables heads = calibrate_heads(std::move(tables), dark_method, progress);
    CorvexData data{Reference()};
    for (auto& [head, table] : heads)
        data[head] = std::move(table);
    return data;
}

void Corvex::append_calibration_uncertainties(CorvexData& data,
                                              const CalibrationUncertaintyOptions& options) {
    // The tables are read once for every head.
    CalibrationUncertaintyOptions radiance = options;
    radiance.type = "radiance";
    // The irradiance copy is taken after this line, so the standard's table is read at most once
    // and shared by every head.
    if (!radiance.irradiance_standard_unc)
        radiance.irradiance_standard_unc = irradiance_standard_uncertainty(options.anc);
    CalibrationUncertaintyOptions irradiance = radiance;
    irradiance.type = "irradiance";
    for (const char* head : HEAD_KEYS) {
        FrameTable& table = data[head];
        const std::string& quantity = table.spectral_group;
        if (table.empty() || (quantity != "LU" && quantity != "ES" && quantity != "ED"))
            continue;
        // The target table is read only when the first LU head is met. It stays in `radiance` for
        // any later LU head.
        if (quantity == "LU" && !radiance.target_reflectance_unc)
            radiance.target_reflectance_unc = target_reflectance_uncertainty(options.anc);
        const std::vector<double> factor = relative_calibration_uncertainty(
            wavelengths(table), quantity == "LU" ? radiance : irradiance);
        // An existing "_UNC" block is overwritten rather than added a second time.
        SpectralValues* unc = table.find_spectra(quantity + "_UNC");
        if (!unc)
            unc = &table.add_spectra(quantity + "_UNC");
        // `spectra` is flat and row-major with one factor per channel, so `i % n` picks the
        // channel. For example, with 3 channels, element 7 is row 2, channel 1.
        const std::size_t n = factor.size();
        for (std::size_t i = 0; i < table.spectra.size(); ++i)
            (*unc)[i] = std::fabs(table.spectra[i]) * factor[i % n];
    }
}

Corvex Corvex::from_data_history(const ProfileRecord& data, bool load_cal,
                                 meridane::WarningHandler warn) {
    // Only the first history entry is consulted. Its arguments must be a map holding a "crvx" map.
    const auto history = data.ref.unpack_history();
    if (!history.empty() && history.front().arguments.is_map())
        if (const selkora::Value* parameters = history.front().arguments.as_map().find("crvx");
            parameters && parameters->is_map())
            return from_parameters(parameters->as_map(), load_cal, std::move(warn));
    throw selkora::ValueError("No Corvex construction arguments in the processing history.");
}

} // namespace corvex
