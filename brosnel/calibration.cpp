/*
 * Turns the scanned dark and light frames into calibration values for each channel.
 * compute_frame_statistics keeps the frames taken at the last light frame's integration time and
 * averages them into dark, light and net counts. correct_stray_light can then multiply the net
 * counts by a matrix into corrected_counts. calibrate_channels divides the plaque radiance at each
 * registered wavelength by those counts and adds the immersion coefficients. Without usable
 * statistics the channels keep their default coefficients and get only a wavelength and the legacy
 * polynomial value.
 */
#include "calibration.h"

#include "console.h"

namespace brosnel {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double IMMERSION_TEMPERATURE_C = 20.0;
constexpr double IMMERSION_SALINITY_PSU = 30.0;

// First index of the trailing run of frames whose integration time is inttime.
int32_t trailing_run_start(const uint16_t* inttimes, int32_t count, uint16_t inttime) {
    int32_t start = count;
    while (start > 0 && from_big_endian(inttimes[start - 1]) == inttime) {
        --start;
    }
    return start;
}

template <std::size_t N>
void average_spectra(const std::array<std::array<uint16_t, CHANNEL_COUNT>, N>& spectra,
                     int32_t first, int32_t last, ChannelValues& mean) {
    // Zeroed first, so an empty range leaves zeros instead of dividing by zero.
    mean.fill(0.0);
    if (last < first) {
        return;
    }
    for (int32_t frame = first; frame <= last; ++frame) {
        for (int k = 0; k < CHANNEL_COUNT; ++k) {
            mean[k] += from_big_endian(spectra[frame][k]);
        }
    }
    const double frames = last - first + 1;
    for (double& value : mean) {
        value /= frames;
    }
}

FrameStatistics no_data_statistics() {
    return FrameStatistics{};
}

} // namespace

FrameStatistics compute_frame_statistics(const FrameStores& stores, bool data_ok) {
    if (!data_ok || stores.dark_count == 0 || stores.light_count == 0) {
        return no_data_statistics();
    }
    const uint16_t last_dark = from_big_endian(stores.dark_inttime[stores.dark_count - 1]);
    const uint16_t last_light = from_big_endian(stores.light_inttime[stores.light_count - 1]);
    if (last_dark != last_light) {
        // Light frames without a dark reference of the same integration time give no usable
        // calibration; the run goes on with the nominal values instead.
        console_line("ERROR: Integration time mismatch: Dark " + std::to_string(last_dark) +
                     " != Light " + std::to_string(last_light));
        return no_data_statistics();
    }
    FrameStatistics stats;
    stats.data_ok = true;
    stats.integration_time = last_light;
    // Dark frames a..b and light frames c..d are the trailing runs at last_light. Each run holds
    // at least its last frame because the two last integration times are equal, so the divisions
    // below never see zero frames.
    const int32_t b = stores.dark_count - 1;
    const int32_t a = trailing_run_start(stores.dark_inttime.data(), stores.dark_count, last_light);
    const int32_t d = stores.light_count - 1;
    const int32_t c =
        trailing_run_start(stores.light_inttime.data(), stores.light_count, last_light);
    // Skips the first tenth of the light run by integer division: c = 20 and d = 119 give 100
    // frames and e = 30, while fewer than ten frames skip none.
    const int32_t e = c + (d - c + 1) / 10;
    console_line("Using integration time " + std::to_string(stats.integration_time));
    console_line("Using dark  frames " + std::to_string(a) + " .. " + std::to_string(b));
    console_line("Havin light frames " + std::to_string(c) + " .. " + std::to_string(d));
    console_line("Using light frames " + std::to_string(e) + " .. " + std::to_string(d));

    average_spectra(stores.dark_spectra, a, b, stats.dark_mean);
    average_spectra(stores.light_spectra, e, d, stats.light_mean);
    for (int k = 0; k < CHANNEL_COUNT; ++k) {
        stats.net_counts[k] = stats.light_mean[k] - stats.dark_mean[k];
    }
    double dark_average_sum = 0.0;
    for (int32_t frame = a; frame <= b; ++frame) {
        dark_average_sum += from_big_endian(stores.dark_average[frame]);
    }
    stats.dark_average = dark_average_sum / (b - a + 1);
    double temperature_sum = 0.0;
    for (int32_t frame = e; frame <= d; ++frame) {
        // The cast reads the field as signed, so stored values above 32767 count as negative; the
        // mean is scaled by 0.01 below.
        temperature_sum += static_cast<int16_t>(from_big_endian(stores.light_temperature[frame]));
    }
    stats.spec_temperature = temperature_sum / (d - e + 1) * 0.01;
    return stats;
}

void correct_stray_light(FrameStatistics& stats, const StrayLightCorrMatrix& matrix) {
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        // Each row is read up to CHANNEL_COUNT entries without bounds checks, so the matrix must
        // be at least CHANNEL_COUNT by CHANNEL_COUNT.
        const std::vector<double>& row = matrix[static_cast<std::size_t>(i)];
        double sum = 0.0;
        for (int j = 0; j < CHANNEL_COUNT; ++j) {
            sum += row[j] * stats.net_counts[j];
        }
        stats.corrected_counts[i] = sum;
    }
}

double plaque_radiance(double irradiance, double reflectance, const RunSettings& settings) {
    if (irradiance == 1.0) {
        return reflectance;
    }
    // The squared distance ratio scales the lamp value: irradiance 2, reflectance 0.5, lamp
    // distance 50 cm and plaque distance 100 cm give 0.5 x 2 x 0.25 / PI, about 0.080.
    const double ratio = settings.lamp_distance_cm / settings.plaque_distance_cm;
    return reflectance * irradiance * (ratio * ratio) / PI;
}

std::vector<ChannelCalibration> calibrate_channels(const FrameStatistics& stats,
                                                   const CalibrationTables& tables,
                                                   const RunSettings& settings,
                                                   const KVSCommon::ImmCoeffBase& model) {
    std::vector<ChannelCalibration> channels(CHANNEL_COUNT);
    const bool stray_light = settings.has_stray_light();
    for (int k = 0; k < CHANNEL_COUNT; ++k) {
        ChannelCalibration& channel = channels[k];
        channel.wavelength = tables.registration.registered_wavelength[k];
        channel.legacy_imm_coef = KVSCommon::legacy_immersion_polynomial(channel.wavelength);
        if (!stats.data_ok) {
            continue;
        }
        channel.dark = static_cast<uint16_t>(stats.dark_mean[k]);
        const double radiance =
            plaque_radiance(tables.lamp.Interpolate(channel.wavelength),
                            tables.plaque.Interpolate(channel.wavelength), settings);
        // When stray light is enabled, correct_stray_light must have run first; otherwise
        // corrected_counts are all zero and every cal_coef becomes 0.
        const double counts = stray_light ? stats.corrected_counts[k] : stats.net_counts[k];
        // Zero or negative net counts give 0 instead of a division by zero or a negative
        // coefficient.
        channel.cal_coef = counts > 0 ? radiance / counts : 0.0;
        channel.imm_coef = model.immersion_coefficient(channel.wavelength, IMMERSION_TEMPERATURE_C,
                                                       IMMERSION_SALINITY_PSU);
    }
    return channels;
}

} // namespace brosnel
