/*
 * Computes one head's radiometric calibration from a recording, a wavelength file and lamp and
 * plaque tables, each property through a Lazy member that runs its computation on first request
 * and keeps the value. Properties call one another, so a first call to cal_coef pulls in the
 * recording, frame headers, integration time, frame selections, mean spectra, wavelengths and
 * interpolated lamp and plaque values along the way. Frame selections hold a header and row
 * indices, and table resolves them against the held recording on each call.
 * spectrometer_temperature and table are not cached and recompute every time; warnings go to the
 * handler given at construction.
 */
#include "calibrate/calibration_result.h"

#include "calibrate/heads.h"
#include "calibrate/mean_spectrum.h"
#include "calibrate/number_format.h"
#include "calibrate/wavelength_registration.h"
#include "common/errors.h"
#include "common/nan_statistics.h"
#include "corvex/optics.h"

#include <algorithm>
#include <cmath>

namespace calibration {
namespace {

constexpr double PI = 3.141592653589793;

double last_inttime(const corvex::FrameTable& table) {
    // Only the final frame sets the integration time; frames at other settings are dropped later
    // when lu_data filters rows.
    return table.at("INTTIME_LU").number(table.rows() - 1);
}

} // namespace

CalibrationResult::CalibrationResult(
    int corvex_sn, int radiometer_sn, std::string radiometer_side, long long spectrometer_sn,
    std::string operator_name, std::string dt, std::filesystem::path log_file_path,
    std::filesystem::path fel_lamp_file_path, std::filesystem::path plaque_file_path,
    std::filesystem::path wavelength_file_path, double fel_lamp_calibration_distance_meters,
    double fel_lamp_to_plaque_distance_meters, meridane::WarningHandler warn)
    : corvex_sn(corvex_sn), radiometer_sn(radiometer_sn),
      radiometer_side(std::move(radiometer_side)), spectrometer_sn(spectrometer_sn),
      operator_name(std::move(operator_name)), dt(std::move(dt)),
      log_file_path(std::move(log_file_path)), fel_lamp_file_path(std::move(fel_lamp_file_path)),
      plaque_file_path(std::move(plaque_file_path)),
      wavelength_file_path(std::move(wavelength_file_path)),
      fel_lamp_calibration_distance_meters(fel_lamp_calibration_distance_meters),
      fel_lamp_to_plaque_distance_meters(fel_lamp_to_plaque_distance_meters),
      warn_(std::move(warn)) {}

const corvex::Recording& CalibrationResult::log_data() {
    // The recording pairs frame tables (first, searched by table) with metadata (second, read by
    // frame_serial_numbers).
    return log_data_.get([&] { return corvex::Corvex::read_selkora(log_file_path); });
}

const std::vector<double>& CalibrationResult::wavelength_data() {
    return wavelength_data_.get([&] {
        const std::string extension = wavelength_file_path.extension().string();
        if (extension == ".cgs")
            return corvex::compute_wavelength(corvex::read_cgs(wavelength_file_path));
        if (extension == ".txt")
            return read_wl_interp_file(wavelength_file_path).adjusted;
        throw selkora::ValueError("File format not supported " + wavelength_file_path.string() +
                                  ".");
    });
}

const ReferenceTable& CalibrationResult::lamp_df() {
    return lamp_df_.get([&] { return read_lamp_table(fel_lamp_file_path); });
}

const ReferenceTable& CalibrationResult::plaque_df() {
    return plaque_df_.get([&] { return read_plaque_table(plaque_file_path); });
}

const std::vector<double>& CalibrationResult::lamp_E_interp() {
    // Interpolating at wavelength_data keeps the values aligned channel by channel with the
    // wavelengths and spectra.
    return lamp_E_interp_.get([&] { return interpolate_table(lamp_df(), wavelength_data()); });
}

const std::vector<double>& CalibrationResult::plaque_R_interp() {
    return plaque_R_interp_.get([&] { return interpolate_table(plaque_df(), wavelength_data()); });
}

const std::array<std::string, 2>& CalibrationResult::frame_serial_numbers() {
    return frame_serial_numbers_.get([&] {
        std::vector<std::string> headers;
        // Candidate headers are the keys of the metadata's valid_frames map, and the counts are
        // ignored; without that entry the list is empty and get_frame_headers fails on the light
        // header.
        if (const selkora::Value* valid = log_data().second.find("valid_frames"))
            for (const auto& [header, count] : valid->as_map())
                headers.push_back(header);
        try {
            // A ValueError is re-raised as a CalibrationError against the log file, with the
            // distinct head serials found appended, as in "contained head(s) 0012, 0034.".
            return get_frame_headers(headers, radiometer_sn);
        } catch (const selkora::ValueError& e) {
            throw selkora::CalibrationError(
                log_file_path.string(), e.what() + std::string("File '") +
                                            log_file_path.filename().string() +
                                            "' contained head(s) " + head_serials(headers) + ".");
        }
    });
}

const corvex::FrameTable& CalibrationResult::table(const FrameSelection& selection) {
    // Only the header is used to find the table; the selection's rows are ignored here.
    const corvex::FrameTable* found = log_data().first.find(selection.header);
    if (!found)
        throw selkora::IndexError("No frame table " + selection.header);
    return *found;
}

double CalibrationResult::integration_time() {
    return integration_time_.get([&] {
        const auto& [light_header, dark_header] = frame_serial_numbers();
        // The values are compared exactly, so light at 256 and dark at 512 throw with both values
        // in the message.
        const double light = last_inttime(table({light_header, {}}));
        const double dark = last_inttime(table({dark_header, {}}));
        if (light != dark)
            throw selkora::CalibrationError(log_file_path.string(),
                                            "Mismatching integration time for light (" +
                                                shortest(light) + "ms) and dark (" +
                                                shortest(dark) + "ms)");
        return light;
    });
}

const LuData& CalibrationResult::lu_data() {
    return lu_data_.get([&] {
        const double time = integration_time();
        const auto& [light_header, dark_header] = frame_serial_numbers();
        // Both selections start with their header and no rows.
        LuData data{{light_header, {}}, {dark_header, {}}};
        for (FrameSelection* selection : {&data.light, &data.dark}) {
            const corvex::FrameTable& frames = table(*selection);
            // The check compares against CHANNEL_COUNT, while the message names 2048 literally.
            if (frames.channels.size() != corvex::CHANNEL_COUNT)
                throw selkora::ValueError("Frames " + selection->header + " hold " +
                                          std::to_string(frames.channels.size()) +
                                          " channels instead of 2048");
            const corvex::AuxColumn& inttime = frames.at("INTTIME_LU");
            // Rows are chosen by exact equality with the integration time and need not be
            // adjacent: INTTIME_LU values 256, 512, 512 with time 512 select rows 1 and 2.
            for (std::size_t r = 0; r < frames.rows(); ++r)
                if (inttime.number(r) == time)
                    selection->rows.push_back(r);
        }
        return data;
    });
}

const MeanSpectra& CalibrationResult::mean_spectra() {
    return mean_spectra_.get([&] {
        const LuData& data = lu_data();
        return MeanSpectra{mean_spectrum(table(data.light), data.light.rows),
                           mean_spectrum(table(data.dark), data.dark.rows)};
    });
}

const std::vector<double>& CalibrationResult::cal_coef() {
    return cal_coef_.get([&] {
        const MeanSpectra& means = mean_spectra();
        const std::vector<double>& e = lamp_E_interp();
        const std::vector<double>& r = plaque_R_interp();
        // With the defaults 0.5 and 1.3 the ratio is about 0.3846 and its square about 0.1479.
        const double ratio =
            fel_lamp_calibration_distance_meters / fel_lamp_to_plaque_distance_meters;
        std::vector<double> coefficients(e.size(), 0.0);
        std::size_t not_above_dark = 0;
        for (std::size_t c = 0; c < coefficients.size(); ++c) {
            const double net = means.light[c] - means.dark[c];
            // A not-a-number net fails this test, so that channel is not counted; its coefficient
            // comes out not-a-number and is set to 0 below without a warning.
            if (net <= 0) {
                ++not_above_dark;
                continue;
            }
            const double coefficient = e[c] * r[c] * (ratio * ratio) / PI / net;
            // Lamp or plaque values outside their tables are not-a-number, which makes the
            // coefficient 0 here.
            coefficients[c] = std::isnan(coefficient) ? 0.0 : coefficient;
        }
        if (not_above_dark > 0)
            warn_(std::to_string(not_above_dark) +
                  (not_above_dark == 1 ? " channel has" : " channels have") +
                  " net counts of 0 or below: calibration coefficient 0.");
        return coefficients;
    });
}

const std::vector<double>& CalibrationResult::imm_coef() {
    return imm_coef_.get(
        [&] { return corvex::compute_immersion_coefficient(wavelength_data(), 25, 35); });
}

double CalibrationResult::spectrometer_temperature() {
    // The same light rows as mean_spectra are averaged, and the list is rebuilt on every call.
    const FrameSelection& light = lu_data().light;
    const corvex::AuxColumn& temperature = table(light).at("TEMP_SPEC");
    std::vector<double> values;
    values.reserve(light.rows.size());
    for (const std::size_t r : light.rows)
        values.push_back(temperature.number(r));
    // A raw mean of 2345 gives 23.45 degrees.
    return selkora::nanmean(values) * 0.01;
}

} // namespace calibration
