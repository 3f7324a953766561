#pragma once
// The entry points that turn recordings of a Corvex head into calibration products: calibrate
// (Selkora's own six calibration files) and register_wavelengths (the adjusted registration
// against a mercury-argon recording). Each call is stateless and writes its files anew.
#include "calibrate/spectrometer_serial.h"
#include "calibrate/template.h"
#include "codecs/meridane/warnings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace calibration {

struct CalibrateRequest {
    std::filesystem::path output_dir;
    std::filesystem::path raw_path;    // Selkora recording of the head's dark and light frames
    std::filesystem::path fel_path;    // lamp irradiance table
    std::filesystem::path plaque_path; // plaque reflectance table
    std::filesystem::path wl_reg_path; // .cgs or wavelength interpolation file
    int corvex_sn = 0;
    std::string head_side; // a key of head_side_format: "PRT" or "SBD"
    int head_sn = 0;
    long long spec_sn = 0;
    std::string operator_name;
    double fel_run_dist = 130; // lamp to plaque during the recording, cm
    double fel_mfr_dist = 50;  // lamp irradiance certification, cm
    std::filesystem::path templates = templates_directory();
    meridane::WarningHandler warn = meridane::log_warning;
};

// Calibrates the head and writes the six files in output_dir / (raw_path's stem), created if
// missing; returns their paths in writing order.
std::vector<std::filesystem::path> calibrate(const CalibrateRequest& request);

struct RegisterRequest {
    std::filesystem::path output_dir;
    std::filesystem::path raw_path;        // HgAr recording: ".txt" bench, else Selkora's
    std::filesystem::path mfr_wl_reg_path; // the manufacturer's .cgs file
    int corvex_sn = 0;
    std::string head_side; // "PRT" or "SBD"
    int head_sn = 0;
    std::optional<SpectrometerSerial> spec_sn; // the .cgs file's stem when not given
    double pre_shift = 0;                      // nm, applied before the adjustment
    std::filesystem::path templates = templates_directory();
    meridane::WarningHandler warn = meridane::log_warning;
};

struct RegistrationFiles {
    std::filesystem::path interpolation; // REF_Wavelengths.txt
    std::filesystem::path coefficients;  // REF_Coefficients.cgs
};

// Adjusts the manufacturer's registration against the head's mean light-minus-dark spectrum and
// writes both files in output_dir, named "CRVX-" + corvex serial (four digits) + "_" + side
// (lower case) + "_R-" + spectrometer serial + "_" + get_record_datetime(raw_path). ValueError
// "No data for requested head 0009. File 'NAME' contained head(s) 0007, 0008." when the
// recording holds no light-minus-dark frames of the head.
RegistrationFiles register_wavelengths(const RegisterRequest& request);

} // namespace calibration
