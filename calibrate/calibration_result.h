#pragma once
// Selkora's own radiometric calibration of one Corvex head from one recording: the head's light
// and dark frames, the wavelengths, the lamp and plaque tables, and per channel the calibration
// and immersion coefficients. Every property is computed on its first use and kept, so the
// recording is read once, when the writer first asks; a property whose computation fails is not
// kept, and the next use tries again.
#include "calibrate/reference_tables.h"
#include "codecs/meridane/warnings.h"
#include "corvex/corvex.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calibration {

// A property computed once, on first use.
template <typename T> class Lazy {
public:
    template <typename Compute> const T& get(Compute&& compute) {
        if (!value_)
            value_.emplace(compute());
        return *value_;
    }

private:
    std::optional<T> value_;
};

// The rows of one frame table that a calibration uses.
struct FrameSelection {
    std::string header;
    std::vector<std::size_t> rows;
};

struct LuData {
    FrameSelection light;
    FrameSelection dark;
};

// Mean light and mean dark counts per channel over the frames of `lu_data`.
struct MeanSpectra {
    std::vector<double> light;
    std::vector<double> dark;
};

class CalibrationResult {
public:
    CalibrationResult(int corvex_sn, int radiometer_sn, std::string radiometer_side,
                      long long spectrometer_sn, std::string operator_name, std::string dt,
                      std::filesystem::path log_file_path, std::filesystem::path fel_lamp_file_path,
                      std::filesystem::path plaque_file_path,
                      std::filesystem::path wavelength_file_path,
                      double fel_lamp_calibration_distance_meters = 0.5,
                      double fel_lamp_to_plaque_distance_meters = 1.3,
                      meridane::WarningHandler warn = meridane::log_warning);
    // The selections refer to the tables this object holds.
    CalibrationResult(const CalibrationResult&) = delete;
    CalibrationResult& operator=(const CalibrationResult&) = delete;

    int corvex_sn;
    int radiometer_sn;
    std::string radiometer_side; // "Port" or "Starboard"
    long long spectrometer_sn;
    std::string operator_name;
    std::string dt; // date-time text of the recording
    std::filesystem::path log_file_path;
    std::filesystem::path fel_lamp_file_path;
    std::filesystem::path plaque_file_path;
    std::filesystem::path wavelength_file_path; // .cgs or interpolation file
    double fel_lamp_calibration_distance_meters;
    double fel_lamp_to_plaque_distance_meters;

    // The recording read with read_selkora: frame tables by header and metadata.
    const corvex::Recording& log_data();
    // 2048 wavelengths: a ".cgs" file (exact case) by its coefficients, a ".txt" file by its
    // adjusted column; ValueError "File format not supported PATH." otherwise.
    const std::vector<double>& wavelength_data();
    const ReferenceTable& lamp_df();
    const ReferenceTable& plaque_df();
    // E and R at the wavelengths; not-a-number outside the tables.
    const std::vector<double>& lamp_E_interp();
    const std::vector<double>& plaque_R_interp();
    // (light header, dark header) of the head; CalibrationError naming the heads found.
    const std::array<std::string, 2>& frame_serial_numbers();
    // INTTIME_LU of the last light frame, which the last dark frame must share;
    // CalibrationError "Mismatching integration time for light (Lms) and dark (Dms)".
    double integration_time();
    // Every light and dark frame of the head at that integration time, wherever it is.
    const LuData& lu_data();
    const MeanSpectra& mean_spectra();
    // E R (calibration distance / plaque distance)^2 / pi / (light - dark); 0 where that is
    // not a number or the net counts are 0 or below (one warning says how many channels).
    const std::vector<double>& cal_coef();
    // Fused-silica window in water at 25 C and salinity 35.
    const std::vector<double>& imm_coef();

    // The table a selection refers to.
    const corvex::FrameTable& table(const FrameSelection& selection);
    // Mean TEMP_SPEC of the light frames used, x 0.01 (degrees C).
    double spectrometer_temperature();

private:
    meridane::WarningHandler warn_;
    Lazy<corvex::Recording> log_data_;
    Lazy<std::vector<double>> wavelength_data_;
    Lazy<ReferenceTable> lamp_df_;
    Lazy<ReferenceTable> plaque_df_;
    Lazy<std::vector<double>> lamp_E_interp_;
    Lazy<std::vector<double>> plaque_R_interp_;
    Lazy<std::array<std::string, 2>> frame_serial_numbers_;
    Lazy<double> integration_time_;
    Lazy<LuData> lu_data_;
    Lazy<MeanSpectra> mean_spectra_;
    Lazy<std::vector<double>> cal_coef_;
    Lazy<std::vector<double>> imm_coef_;
};

} // namespace calibration
