/*
 * Builds the calibration text files for one head from a CalibrationResult and writes each one
 * atomically into a directory. write_cal_files calls the six public writers in turn, and each
 * hands write_cal a frame type, a template set name and whether dark counts are filled in.
 * write_cal joins the preamble, the metadata, the field definitions, one block per channel and the
 * postamble from the template folder, then writes the whole text in one call. The per-channel
 * numbers are formatted once by channel_texts and kept in channel_texts_. The preamble, including
 * host name and time, is rebuilt for every file.
 */
#include "calibrate/calibration_file_writer.h"

#include "calibrate/heads.h"
#include "calibrate/number_format.h"
#include "calibrate/spectrometer_serial.h"
#include "common/atomic_file.h"
#include "common/nan_statistics.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace calibration {
namespace {

// A value of the preamble stays within its comment line.
std::string one_line(std::string text) {
    // Both carriage return and newline become spaces, so a name or path holding a line break
    // cannot start a new preamble line; every other character passes through unchanged.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string host_name() {
    // The buffer starts zeroed and gethostname may fill one byte less than its size, so the text
    // stays terminated even if a long name is cut short; on failure the machine field is empty.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

// The current time as "2021-04-01 10:39:17.123456+00:00" (no fraction when it is zero).
std::string utc_now() {
    const auto now =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    // Truncating to microseconds first lets one integer split cleanly: a count of 5000123 gives 5
    // seconds and fraction 123, printed below as ".000123".
    const auto micros = now.time_since_epoch().count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    const long fraction = static_cast<long>(micros % 1000000);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    std::string out = text;
    if (fraction != 0) {
        std::snprintf(text, sizeof text, ".%06ld", fraction);
        out += text;
    }
    return out + "+00:00";
}

} // namespace

// Only a reference to the result is kept, so the CalibrationResult must outlive the writer.
CalibrationFileWriter::CalibrationFileWriter(CalibrationResult& result,
                                             std::filesystem::path dir_path,
                                             std::filesystem::path templates)
    : result_(result), dir_path_(std::move(dir_path)), templates_(std::move(templates)) {}

std::string CalibrationFileWriter::formatted_radiometer_sn() const {
    // four_digits pads with zeros to at least four digits (7 gives "0007") and does not cut longer
    // serials.
    return four_digits(result_.radiometer_sn);
}

std::vector<std::filesystem::path> CalibrationFileWriter::write_cal_files() {
    // Elements of a braced list are evaluated left to right, so files are written in this order
    // and an exception leaves the earlier ones on disk.
    return {write_light_ascii_cal(),  write_dark_ascii_cal(),  write_combined_ascii_cal(),
            write_light_binary_cal(), write_dark_binary_cal(), write_combined_binary_cal()};
}

std::filesystem::path CalibrationFileWriter::write_light_ascii_cal() {
    // Light and dark files differ only in frame type, which sets both the file name and the
    // instrument field; X types use the "ascii" templates and Y types the "binary" ones.
    return write_cal("MRDXLZ", "ascii", true);
}
std::filesystem::path CalibrationFileWriter::write_dark_ascii_cal() {
    return write_cal("MRDXDZ", "ascii", true);
}
std::filesystem::path CalibrationFileWriter::write_combined_ascii_cal() {
    // Combined files pass with_dark false, so every channel's dark field reads "0".
    return write_cal("MRDXCZ", "ascii", false);
}
std::filesystem::path CalibrationFileWriter::write_light_binary_cal() {
    return write_cal("MRDYLZ", "binary", true);
}
std::filesystem::path CalibrationFileWriter::write_dark_binary_cal() {
    return write_cal("MRDYDZ", "binary", true);
}
std::filesystem::path CalibrationFileWriter::write_combined_binary_cal() {
    return write_cal("MRDYCZ", "binary", false);
}

const CalibrationFileWriter::ChannelTexts& CalibrationFileWriter::channel_texts() {
    // channel_texts_ is assigned only after all formatting succeeds, so an exception caches
    // nothing and the next call starts over.
    if (channel_texts_)
        return *channel_texts_;
    const std::vector<double>& coefficients = result_.cal_coef();
    const std::vector<double>& immersion = result_.imm_coef();
    const std::vector<double>& wavelengths = result_.wavelength_data();
    const std::vector<double>& dark = result_.mean_spectra().dark;
    ChannelTexts texts;
    // The channel count comes from the calibration coefficients; wavelengths, immersion
    // coefficients and dark means are read with the same index and must be at least as long.
    const std::size_t n = coefficients.size();
    for (auto* column : {&texts.wavelength, &texts.cal_coef, &texts.imm_coef, &texts.dark})
        column->reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        texts.wavelength.push_back(fixed(wavelengths[i], 2));
        texts.cal_coef.push_back(fixed(coefficients[i], 12));
        texts.imm_coef.push_back(fixed(immersion[i], 3));
        texts.dark.push_back(fixed(dark[i], 0));
    }
    // Integration time is kept in milliseconds and written in seconds: 4096 ms gives "4.09600".
    texts.cal_int_time = fixed(result_.integration_time() * 0.001, 5);
    texts.cal_spec_temp = fixed(result_.spectrometer_temperature(), 3);
    // The dark average is the mean over all channels of the mean dark spectrum, skipping
    // not-a-number values.
    texts.cal_dark_aver = fixed(selkora::nanmean(dark), 1);
    channel_texts_ = std::move(texts);
    return *channel_texts_;
}

std::string CalibrationFileWriter::preamble() {
    const std::string machine = one_line(host_name());
    const std::string time = utc_now();
    const std::string serial = formatted_radiometer_sn();
    const std::string spectrometer = std::to_string(result_.spectrometer_sn);
    const std::string operator_name = one_line(result_.operator_name);
    const std::string side = one_line(result_.radiometer_side);
    const std::string log = one_line(result_.log_file_path.string());
    const std::string wavelength = one_line(result_.wavelength_file_path.string());
    const std::string lamp = one_line(result_.fel_lamp_file_path.string());
    const std::string plaque = one_line(result_.plaque_file_path.string());
    // Distances are stored in metres and written in centimetres with one decimal: 0.5 m gives
    // "50.0", 1.3 m gives "130.0".
    const std::string calibration_distance =
        fixed(result_.fel_lamp_calibration_distance_meters * 100, 1);
    const std::string plaque_distance = fixed(result_.fel_lamp_to_plaque_distance_meters * 100, 1);
    const TemplateValue values[] = {
        {"operator", operator_name},
        {"machine", machine},
        {"utc_time", time},
        {"command", ""},
        {"radiometer_sn", serial},
        {"radiometer_side", side},
        {"spectrometer_sn", spectrometer},
        {"log_file_path", log},
        {"wavelength_file_path", wavelength},
        {"fel_lamp_file_path", lamp},
        {"plaque_file_path", plaque},
        {"lamp_calibration_distance_cm", calibration_distance},
        {"lamp_plaque_distance_cm", plaque_distance},
    };
    // The trailing newline makes the metadata section start on its own line.
    return templates_.get("0_preamble.txt").substitute(values) + "\n";
}

std::filesystem::path CalibrationFileWriter::write_cal(const std::string& frame_type,
                                                       const std::string& set, bool with_dark) {
    const std::string serial = formatted_radiometer_sn();
    // For frame type MRDXLZ, head 12 and Corvex 3 the name reads "Corvex-MRDXLZ0012-CX-0003_R-"
    // followed by the spectrometer text, "_", dt and ".cal"; dt is inserted as it stands.
    const std::filesystem::path path =
        dir_path_ /
        ("Corvex-" + frame_type + serial + "-CX-" + four_digits(result_.corvex_sn) + "_R-" +
         SpectrometerSerial(result_.spectrometer_sn).text() + "_" + result_.dt + ".cal");
    const ChannelTexts& texts = channel_texts();
    std::string content = preamble();
    const TemplateValue metadata[] = {
        {"instrument", frame_type},
        {"serial_number", serial},
        {"cal_spec_temp", texts.cal_spec_temp},
        {"cal_dark_aver", texts.cal_dark_aver},
    };
    // substitute_to appends to content, so the sections accumulate in call order.
    templates_.get("1_metadata_fields_" + set + ".txt").substitute_to(content, metadata);
    content += "\n";
    templates_.get("2_field_def.txt").substitute_to(content, {});
    content += "\n";
    const Template& channel = templates_.get("3_data_fields_" + set + ".txt");
    const std::size_t n = texts.cal_coef.size();
    // Roughly 160 bytes per channel block are reserved up front to limit reallocation; the figure
    // is only an estimate.
    content.reserve(content.size() + n * 160);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string number = std::to_string(i + 1);
        // Channels count up from 1 while pixels count down from n + 10: with 2048 channels,
        // channel 1 is pixel 2058 and channel 2048 is pixel 11.
        const std::string pixel = std::to_string(n + 10 - i);
        const TemplateValue values[] = {
            {"channel", number},
            {"pixel", pixel},
            {"imm_coef", texts.imm_coef[i]},
            {"cal_coef", texts.cal_coef[i]},
            {"cal_int_time", texts.cal_int_time},
            {"wavelength", texts.wavelength[i]},
            {"dark", with_dark ? std::string_view(texts.dark[i]) : std::string_view("0")},
        };
        channel.substitute_to(content, values);
        content += "\n\n";
    }
    templates_.get("4_postamble_" + set + ".txt").substitute_to(content, {});
    content += "\n";
    // The path is returned only after the atomic write has succeeded.
    selkora::write_file_atomically(path, content, "calibration file");
    return path;
}

} // namespace calibration
