#pragma once

#include "frame_scan.h"
#include "immersion.h"
#include "run_settings.h"
#include "wavelength_reg.h"
#include "wavelength_to_value.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brosnel {

using ChannelValues = std::array<double, CHANNEL_COUNT>;

// The frame statistics of one run; without usable frames the "no data" values.
struct FrameStatistics {
    bool data_ok = false;
    uint16_t integration_time = NO_DATA_INTEGRATION_TIME;
    ChannelValues dark_mean{};
    ChannelValues light_mean{};
    ChannelValues net_counts{};
    ChannelValues corrected_counts{};
    double dark_average = 0.0;
    double spec_temperature = 0.0;

    static constexpr uint16_t NO_DATA_INTEGRATION_TIME = 10000;
};

// Selects the dark and light frames taken at the last light frame's integration time (the first
// tenth of the light run discarded), prints the selection and averages the frames pixel by pixel.
// data_ok is false when a recording could not be opened.
FrameStatistics compute_frame_statistics(const FrameStores& stores, bool data_ok);

// corrected counts = matrix x net counts.
void correct_stray_light(FrameStatistics& stats, const StrayLightCorrMatrix& matrix);

struct ChannelCalibration {
    double wavelength = 0.0;
    uint16_t dark = 0;
    double cal_coef = 1.0;
    double imm_coef = 1.0;
    double legacy_imm_coef = 0.0;
};

struct CalibrationTables {
    const HgArWavelengthReg& registration;
    const WavelengthToValue& lamp;
    const WavelengthToValue& plaque;
};

// Radiance of the plaque lit by the lamp; a lamp value of exactly 1 means the table already holds
// the radiance factor, so the plaque value is used as it is.
double plaque_radiance(double irradiance, double reflectance, const RunSettings& settings);

std::vector<ChannelCalibration> calibrate_channels(const FrameStatistics& stats,
                                                   const CalibrationTables& tables,
                                                   const RunSettings& settings,
                                                   const KVSCommon::ImmCoeffBase& model);

} // namespace brosnel
