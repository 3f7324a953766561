/*
 * Implements the two calibration entry points. calibrate gathers the request into a
 * CalibrationResult dated from the recording and passes it to CalibrationFileWriter, which writes
 * into a folder named after the recording. register_wavelengths reads an HgAr recording, keeps
 * only the requested head's frame tables and dark-corrects them. It then averages one corrected
 * table into a spectrum and adjusts the manufacturer's CGS coefficients against it before writing
 * the interpolation and coefficient files.
 */
#include "calibrate/calibration_drivers.h"

#include "calibrate/calibration_file_writer.h"
#include "calibrate/calibration_result.h"
#include "calibrate/heads.h"
#include "calibrate/mean_spectrum.h"
#include "calibrate/record_datetime.h"
#include "calibrate/wavelength_registration.h"
#include "common/errors.h"
#include "corvex/corvex.h"
#include "corvex/dark_correction.h"
#include "corvex/timestamps.h"

#include <algorithm>
#include <cctype>

namespace calibration {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A frame table of the head: "MRD", the encoding, the kind, "Z" and the serial.
bool is_head_table(const std::string& key, const std::string& serial) {
    // Example with serial "0009": a 10-character key that starts with MRD and ends with 0009
    // matches; positions 3 to 5 are not checked.
    return key.size() == 10 && key.compare(0, 3, "MRD") == 0 && key.compare(6, 4, serial) == 0;
}

} // namespace

std::vector<std::filesystem::path> calibrate(const CalibrateRequest& request) {
    const std::string dt = get_record_datetime(request.raw_path);
    CalibrationResult result(request.corvex_sn, request.head_sn, head_side_name(request.head_side),
                             request.spec_sn, request.operator_name, dt, request.raw_path,
                             request.fel_path, request.plaque_path, request.wl_reg_path,
                             request.fel_mfr_dist / 100, request.fel_run_dist / 100, request.warn);
    const std::filesystem::path work = request.output_dir / request.raw_path.stem();
    // create_directory succeeds when the folder already exists, but it throws when output_dir
    // itself is missing.
    std::filesystem::create_directory(work);
    return CalibrationFileWriter(result, work, request.templates).write_cal_files();
}

RegistrationFiles register_wavelengths(const RegisterRequest& request) {
    const std::string side = head_side_name(request.head_side);
    const CgsCoefficients c0 = corvex::read_cgs(request.mfr_wl_reg_path);
    // A .txt file is read as a bench recording and anything else as the other format; only the
    // first member of the returned pair, the frame tables, is used.
    auto recording = request.raw_path.extension() == ".txt"
                         ? corvex::Corvex::read_tiller(request.raw_path).first
                         : corvex::Corvex::read_selkora(request.raw_path).first;
    // Only the head's tables are dark-corrected: another head's frames (a light integration time
    // without its darks) must not stop this head's registration.
    const std::string serial = four_digits(request.head_sn);
    std::vector<std::string> keys;
    corvex::FrameTables tables;
    for (auto& [key, table] : recording) {
        // Every key is remembered, other heads' included, so that the error can name the heads the
        // file held.
        keys.push_back(key);
        if (is_head_table(key, serial))
            tables[key] = std::move(table);
    }
    corvex::format_timestamp(tables);
    tables = corvex::compute_light_minus_dark_static(std::move(tables), 1, "interpolate", nullptr,
                                                     request.warn);
    const corvex::FrameTable* head = nullptr;
    // Character 4 is the kind; the first table of kind 'C' in the container's iteration order is
    // used.
    for (const auto& [key, table] : tables)
        if (!head && key[4] == 'C')
            head = &table;
    if (!head)
        throw selkora::ValueError("No data for requested head " + serial + ". File '" +
                                  request.raw_path.filename().string() + "' contained head(s) " +
                                  head_serials(keys) + ".");
    const std::vector<double> spectrum = mean_spectrum(*head);
    const AdjustedRegistration adjusted = adjust_wavelength_registration(
        c0, spectrum, request.pre_shift, 4, Significant_HgAr_cw, request.warn);
    const std::string coef_src = request.mfr_wl_reg_path.filename().string();
    const SpectrometerSerial spec_sn =
        request.spec_sn.value_or(SpectrometerSerial(request.mfr_wl_reg_path.stem().string()));
    // four_digits pads the corvex serial and the side is lowered, so both output files share this
    // prefix before their suffixes.
    const std::string ref = "CRVX-" + four_digits(request.corvex_sn) + "_" + lower(side) + "_R-" +
                            spec_sn.text() + "_" + get_record_datetime(request.raw_path);
    RegistrationFiles files{request.output_dir / (ref + "_Wavelengths.txt"),
                            request.output_dir / (ref + "_Coefficients.cgs")};
    write_wl_interp_file(files.interpolation, c0, adjusted.coefficients, spec_sn, coef_src,
                         request.templates);
    write_cgs(files.coefficients, adjusted.coefficients, request.head_sn, spec_sn, coef_src,
              request.raw_path.filename().string(), request.templates);
    return files;
}

} // namespace calibration
